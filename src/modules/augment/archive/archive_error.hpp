#pragma once
// The error of the archive operations, with the variants and texts of the file operations'
// shared error. It lives here until that shared error exists; the variants map one to one.

#include <string>
#include <utility>

#include "platform/fs.hpp"

namespace quorvantel::modules::augment::archive {

struct ArchiveError {
  enum class Kind : unsigned char { io, zip, unsupported_kind };

  Kind kind = Kind::zip;
  platform::FsError io;  // for Kind::io
  std::string text;      // for Kind::zip

  static ArchiveError Io(platform::FsError e) { return {Kind::io, std::move(e), {}}; }
  static ArchiveError Zip(std::string t) { return {Kind::zip, {}, std::move(t)}; }
  static ArchiveError UnsupportedKind() { return {Kind::unsupported_kind, {}, {}}; }

  // The text users see.
  std::string to_text() const {
    switch (kind) {
      case Kind::io:
        return "I/O error: " + io.message;
      case Kind::zip:
        return "zip error: " + text;
      case Kind::unsupported_kind:
        break;
    }
    return "unsupported item type for this augmentation";
  }
};

template <class T = void>
using ArchiveResult = std::expected<T, ArchiveError>;

}  // namespace quorvantel::modules::augment::archive
