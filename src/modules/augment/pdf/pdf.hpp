#pragma once
// Reading PDF documents: whole-document text in reading order, and a walk over the image
// streams among the document's objects. Documents are parsed from memory, read with a
// size bound; the reader's own diagnostics go to the debug log.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.hpp"

class Stream;  // the reader's stream type, kept out of this header

namespace quorvantel::modules::augment::pdf {

inline constexpr std::string_view log_target = "quorvantel_lib::modules::augment::pdf";

// Larger documents are refused before they are read.
inline constexpr std::uint64_t max_document_bytes = 64u << 20;

using Bytes = std::vector<std::uint8_t>;

// The file's content; refused with a clear error when it is larger than `limit` bytes.
platform::FsResult<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t limit);

struct ObjectId {
  int number = 0;
  int generation = 0;
};

// "(number, generation)".
std::string describe(ObjectId id);

// One image stream met by the walk; valid only during the visit.
class ImageStream {
 public:
  ObjectId id;
  std::vector<std::string> filters;  // "Filter": one name, or the names of an array in order
  std::optional<std::int64_t> width;   // each only when written directly as an integer
  std::optional<std::int64_t> height;
  std::optional<std::int64_t> bits_per_component;
  std::string colour_space;  // "ColorSpace" when it is a name, else empty

  // The embedded JPEG or JPEG 2000 file: the stored bytes (decrypted) with the filters
  // standing before the first DCTDecode or JPXDecode undone, at most `limit` bytes.
  std::expected<Bytes, std::string> embedded_file(std::uint64_t limit) const;
  // The content through the whole filter chain; reading stops after `limit` bytes. A
  // failure reported by a decoder is an error.
  std::expected<Bytes, std::string> decoded(std::uint64_t limit) const;

  explicit ImageStream(::Stream* stream) : stream_(stream) {}

 private:
  ::Stream* stream_;
};

class Document {
 public:
  // Parses a document held in memory; `bytes` is kept for the document's life. An
  // encrypted document is opened when its user password is empty.
  static std::expected<Document, std::string> open(std::string bytes);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  int page_count() const;
  // The text of every page in reading order, one line per text line, pages separated by
  // a blank line.
  std::expected<std::string, std::string> text() const;
  // Every image stream (Subtype Image) among the objects, in ascending object number.
  void for_each_image(const std::function<void(const ImageStream&)>& visit) const;

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Reads the file (at most max_document_bytes) and parses it; the error as text.
std::expected<Document, std::string> open_file(const std::filesystem::path& path);

}  // namespace quorvantel::modules::augment::pdf
