/*
 * Decodes a staged image, scales it to the thumbnail size and returns it as a PNG data URL; a
 * failure at any stage gives none.
 */
#include "modules/stash/preview/preview_image.hpp"

#include <algorithm>
#include <cmath>

#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/convert/image/resample.hpp"
#include "util/base64.hpp"
#include "util/saturate.hpp"

namespace quorvantel::modules::stash {

namespace img = augment::convert::image;

namespace {

std::uint32_t side(std::uint32_t v, float s) { return util::pixel_side(static_cast<float>(v) * s); }

}  // namespace

// One factor serves both sides, which keeps the proportions: 4000x3000 gives 256/4000 = 0.064,
// hence 256x192. An empty size divides by 1 instead of 0.
img::Size preview_image_size(img::Size whole) {
  const std::uint32_t longer = std::max(whole.width, whole.height);
  const float s = preview_image_side / static_cast<float>(longer == 0 ? 1 : longer);
  return {side(whole.width, s), side(whole.height, s)};
}

std::optional<std::string> image_preview_data_url(std::string_view staged_path) {
  img::DecodeOptions options;
  options.min_size = preview_image_size;  // a big photo may decode at a reduced scale
  auto decoded = img::decode_file(staged_path, options);
  if (!decoded) return std::nullopt;
  // Uses the full dimensions because the decoded image may already be reduced, and its rounded
  // sides could shift the proportions.
  const img::Size size = preview_image_size({decoded->full_width, decoded->full_height});
  auto thumb = img::resize_lanczos3(decoded->image, size.width, size.height);
  if (!thumb) return std::nullopt;
  auto png = img::encode_png(*thumb);
  if (!png) return std::nullopt;
  return "data:image/png;base64," + util::base64_encode(*png);
}

}  // namespace quorvantel::modules::stash
