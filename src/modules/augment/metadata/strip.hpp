#pragma once
// Removing the embedded metadata of a staged image in place: the pixels (turned upright by
// their EXIF orientation first) are written again in the same format, which carries none
// of the old file's metadata, and the new file replaces the old one under its name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace quorvantel::modules::augment::metadata {

// The new length of the file (0 when it cannot be read back), or the error's text.
// Animated GIF, WebP and PNG files are refused: rewriting would keep only their first frame.
// Nothing is written unless the new file reads back as the same picture (the same pixels;
// for JPEG, one re-encode at quality 95), so a strip never leaves a worse copy.
std::expected<std::uint64_t, std::string> strip_image_metadata(std::string_view path);

}  // namespace quorvantel::modules::augment::metadata
