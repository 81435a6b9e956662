#pragma once
// The error of the file operations (image and document conversion, archives), shown to
// users and written to logs as its text.

#include <string>
#include <variant>

#include "platform/fs.hpp"

namespace quorvantel::modules::augment {

struct AugmentError {
  struct Io {
    platform::FsError error;
  };
  struct Image {
    std::string text;
  };
  struct Zip {
    std::string text;
  };
  struct UnsupportedKind {};

  std::variant<Io, Image, Zip, UnsupportedKind> value;

  static AugmentError io(platform::FsError e) { return {Io{std::move(e)}}; }
  static AugmentError image(std::string text) { return {Image{std::move(text)}}; }
  static AugmentError zip(std::string text) { return {Zip{std::move(text)}}; }
  static AugmentError unsupported_kind() { return {UnsupportedKind{}}; }

  // "I/O error: {}", "image processing error: {}", "zip error: {}", or
  // "unsupported item type for this augmentation".
  std::string text() const;
};

}  // namespace quorvantel::modules::augment
