#pragma once
// Converting a stashed image into another format, optionally shrunk so its longer side
// fits a limit, as a new staged file in the per-item folder it is given; and predicting the
// size such a conversion would have without writing anything.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/error.hpp"
#include "state/conversion.hpp"
#include "state/payloads.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::convert::image {

// The size an image of `source` size gets under maxDimension: scaled by maxDimension /
// longer side when that limit is present, not 0 and smaller; never enlarged. Sides round
// half away from zero, saturate at 2^32-1 and are at least 1. convert_image computes in
// single precision, the estimate in double.
Size target_size_single(Size source, std::optional<std::uint32_t> max_dimension);
Size target_size_double(Size source, std::optional<std::uint32_t> max_dimension);

// The size of `source` scaled to fit inside box, keeping the aspect ratio (enlarging a
// smaller picture until one side touches the box); each side at least 1.
Size fit_inside(Size source, Size box);

// The output extension of a target format: "webp", "jpg", "png", "gif".
std::string_view extension_for(state::ImageFormat format);

// Encodes in memory; quality is used by JPEG only.
std::expected<Bytes, AugmentError> encode_image(const Image& image, state::ImageFormat format, std::uint8_t quality);

// "data:image/png;base64,..." of a thumbnail fitting 256 x 256, by the fast sampler.
std::expected<std::string, AugmentError> thumbnail_data_url(const Image& image);

// The converted file written to <folder>/<stem>.<ext>, `folder` being an existing empty
// per-item folder under the staging root, and the item that takes the source item's place.
// A failure leaves the folder empty.
std::expected<state::StashItem, AugmentError> convert_image(const state::StashItem& source, std::string_view source_path,
                                                            state::ImageFormat format, std::uint8_t quality,
                                                            std::optional<std::uint32_t> max_dimension,
                                                            const std::filesystem::path& folder);

// The size of the sample the estimate encodes for a picture of `whole` size: fitting inside
// the target scaled to 384 on its longer side, or inside the target when that is smaller
// than the picture; none when the decoded picture itself is the sample.
std::optional<Size> estimate_sample_size(Size whole, std::optional<std::uint32_t> max_dimension);

// The predicted output size, from encoding a sample of at most 384 pixels on its longer
// side and scaling its length by the pixel ratio. Errors are plain texts.
// `preview` is the item's stored preview: when it is a PNG thumbnail of this picture and the
// sample is a reduction, the sample is made from it and the file is only read for its size,
// since decoding a large photo costs many times more than the rest.
std::expected<state::ConversionEstimate, std::string> estimate_image_conversion(
    std::string_view source_path, std::optional<std::uint32_t> max_dimension, std::uint64_t before,
    state::ImageFormat format, std::uint8_t quality, std::optional<std::string_view> preview = std::nullopt);

// The picture of a "data:image/png;base64,..." preview when it is a thumbnail of a picture of
// `whole` size (no larger, same shape to a pixel's rounding); none otherwise.
std::optional<Image> thumbnail_of(std::string_view preview, Size whole);

// The output name's stem: the last path component without its last extension, taken whole
// when it has no '.' or only a leading one; `fallback` when there is no name.
std::string output_stem(std::string_view source_path, std::string_view fallback = "image");

}  // namespace quorvantel::modules::augment::convert::image
