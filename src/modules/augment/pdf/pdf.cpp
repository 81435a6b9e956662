#include "modules/augment/pdf/pdf.hpp"

#include <ErrorCodes.h>
#include <Error.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <XRef.h>

#include <fmt/format.h>

#include <mutex>

#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::pdf {

namespace {

// The reader reports problems through one process-wide callback. A read that wants to
// know whether its decoders complained opens a capture on its thread; everything else is
// only worth a debug line.
thread_local std::optional<std::string>* error_capture = nullptr;

void on_reader_error(ErrorCategory, Goffset, const char* message) {
  if (error_capture != nullptr) {
    if (!error_capture->has_value()) *error_capture = std::string(message);
    return;
  }
  log::debug(log_target, "pdf: reader: {}", message);
}

class CaptureErrors {
 public:
  CaptureErrors() : previous_(error_capture) { error_capture = &first_; }
  ~CaptureErrors() { error_capture = previous_; }
  CaptureErrors(const CaptureErrors&) = delete;
  CaptureErrors& operator=(const CaptureErrors&) = delete;
  const std::optional<std::string>& first() const { return first_; }

 private:
  std::optional<std::string> first_;
  std::optional<std::string>* previous_;
};

// The reader's settings are process-wide and counted: another user of the library in this
// process (the desktop's page previews) drops them when its last document closes unless this
// reader holds a count of its own, for as long as the process runs.
void init_reader() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const GlobalParamsIniter settings(&on_reader_error);
    setErrorCallback(&on_reader_error);
  });
}

std::string open_error_text(int code) {
  switch (code) {
    case errOpenFile: return "the document could not be opened";
    case errBadCatalog: return "the document's catalog could not be read";
    case errDamaged: return "the document is damaged beyond repair";
    case errEncrypted: return "the document is encrypted with a password";
    default: return fmt::format("the document could not be read (error {})", code);
  }
}

// Reads a stream from its start, stopping after `limit` bytes.
Bytes read_stream(::Stream* stream, std::uint64_t limit) {
  Bytes out;
  stream->reset();
  unsigned char chunk[16384];
  while (out.size() < limit) {
    const auto want = static_cast<int>(std::min<std::uint64_t>(sizeof chunk, limit - out.size()));
    const int got = stream->doGetChars(want, chunk);
    if (got <= 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  stream->close();
  return out;
}

std::expected<Bytes, std::string> read_checked(::Stream* stream, std::uint64_t limit) {
  CaptureErrors capture;
  Bytes bytes = read_stream(stream, limit);
  if (capture.first()) return std::unexpected(*capture.first());
  return bytes;
}

std::optional<std::int64_t> direct_integer(const Dict* dict, const char* key) {
  const Object& value = dict->lookupNF(key);
  if (value.isIntOrInt64()) return value.getIntOrInt64();
  return std::nullopt;
}

std::vector<std::string> filter_names(const Dict* dict) {
  std::vector<std::string> names;
  const Object& filter = dict->lookupNF("Filter");
  if (filter.isName()) {
    names.emplace_back(filter.getName());
  } else if (filter.isArray()) {
    for (int i = 0; i < filter.arrayGetLength(); ++i) {
      const Object& item = filter.arrayGetNF(i);
      if (item.isName()) names.emplace_back(item.getName());
    }
  }
  return names;
}

void append_text(void* stream, const char* text, int length) {
  static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
}

}  // namespace

platform::FsResult<std::string> read_bounded(const std::filesystem::path& path, std::uint64_t limit) {
  auto fail = [&](std::string reason) {
    return std::unexpected(platform::FsError{platform::FsErrorKind::other,
                                             "read " + platform::path_to_display(path) + ": " + std::move(reason)});
  };
  auto meta = platform::metadata(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->kind != platform::EntryKind::file) return fail("not a file");
  if (meta->size > limit) return fail(fmt::format("larger than {} bytes ({} bytes)", limit, meta->size));
  // One byte more than its size tells a file that grew since, refused rather than read unbounded;
  // a FIFO or device swapped in meanwhile is refused unread.
  auto bytes = platform::read_regular_file(path, meta->size + 1);
  if (!bytes) return fail("cannot be opened");
  if (bytes->size() > meta->size) return fail(fmt::format("larger than {} bytes", meta->size));
  if (bytes->size() != meta->size) return fail("cannot be read whole");
  return std::move(*bytes);
}

std::string describe(ObjectId id) { return fmt::format("({}, {})", id.number, id.generation); }

std::expected<Bytes, std::string> ImageStream::embedded_file(std::uint64_t limit) const {
  // The reader stacks one decoder per filter on the stored bytes; the input of the
  // innermost JPEG or JPEG 2000 decoder is the embedded file.
  ::Stream* input = nullptr;
  for (::Stream* s = stream_; s != nullptr; s = s->getNextStream()) {
    if (s->getKind() == strDCT || s->getKind() == strJPX) input = s->getNextStream();
  }
  if (input == nullptr) input = stream_->getUndecodedStream();
  return read_checked(input, limit);
}

std::expected<Bytes, std::string> ImageStream::decoded(std::uint64_t limit) const { return read_checked(stream_, limit); }

struct Document::Impl {
  std::string bytes;
  std::unique_ptr<PDFDoc> doc;
};

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::open(std::string bytes) {
  init_reader();
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  // The stream only borrows the buffer; the document owns the stream.
  auto* stream = new MemStream(impl->bytes.data(), 0, static_cast<Goffset>(impl->bytes.size()), Object(objNull));
  impl->doc = std::make_unique<PDFDoc>(stream);
  if (!impl->doc->isOk()) return std::unexpected(open_error_text(impl->doc->getErrorCode()));
  return Document(std::move(impl));
}

int Document::page_count() const { return impl_->doc->getNumPages(); }

std::expected<std::string, std::string> Document::text() const {
  std::string out;
  // Reading order as the reader's text tool gives it: no physical layout, no raw order.
  TextOutputDev device(&append_text, &out, false, 0, false, false);
  if (!device.isOk()) return std::unexpected(std::string("the text output could not be set up"));
  device.setTextPageBreaks(false);
  // Lines end in "\n" on every system (the Windows default is "\r\n").
  device.setTextEOL(eolUnix);
  const int pages = impl_->doc->getNumPages();
  for (int page = 1; page <= pages; ++page) {
    if (page > 1 && !out.empty() && !out.ends_with("\n\n")) out += '\n';
    impl_->doc->displayPage(&device, page, 72, 72, 0, true, false, false);
  }
  return out;
}

void Document::for_each_image(const std::function<void(const ImageStream&)>& visit) const {
  XRef* xref = impl_->doc->getXRef();
  for (int number = 1; number < xref->getNumObjects(); ++number) {
    const XRefEntry* entry = xref->getEntry(number, false);
    if (entry == nullptr || (entry->type != xrefEntryUncompressed && entry->type != xrefEntryCompressed)) continue;
    // Objects inside object streams have generation 0; the entry holds their index there.
    const int generation = entry->type == xrefEntryCompressed ? 0 : entry->gen;
    Object object = xref->fetch(number, generation);
    if (!object.isStream()) continue;
    const Dict* dict = object.streamGetDict();
    if (!dict->lookupNF("Subtype").isName("Image")) continue;
    ImageStream image(object.getStream());
    image.id = {number, generation};
    image.filters = filter_names(dict);
    image.width = direct_integer(dict, "Width");
    image.height = direct_integer(dict, "Height");
    image.bits_per_component = direct_integer(dict, "BitsPerComponent");
    if (const Object& space = dict->lookupNF("ColorSpace"); space.isName()) image.colour_space = space.getName();
    visit(image);
  }
}

std::expected<Document, std::string> open_file(const std::filesystem::path& path) {
  auto bytes = read_bounded(path, max_document_bytes);
  if (!bytes) return std::unexpected(bytes.error().message);
  return Document::open(std::move(*bytes));
}

}  // namespace quorvantel::modules::augment::pdf
