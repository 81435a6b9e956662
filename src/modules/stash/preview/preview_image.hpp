#pragma once
// The thumbnail of a staged image: its longer side scaled to 256 pixels (small pictures are
// enlarged) with the Lanczos3 resizer, as a PNG data URL.

#include <optional>
#include <string>
#include <string_view>

#include "modules/augment/convert/image/decode.hpp"

namespace quorvantel::modules::stash {

inline constexpr float preview_image_side = 256.0f;

// The thumbnail's size for a picture of `whole` size.
augment::convert::image::Size preview_image_size(augment::convert::image::Size whole);

// "data:image/png;base64,..." of the file's thumbnail, or none when it cannot be made.
std::optional<std::string> image_preview_data_url(std::string_view staged_path);

}  // namespace quorvantel::modules::stash
