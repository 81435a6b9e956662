#pragma once
// Our resizers: a Lanczos3 convolution (three-lobe windowed sinc) on 8-bit RGBA with colour
// premultiplied by alpha while filtering, laid out like the common image tools' resize so
// results agree with theirs; and a fast box sampler for thumbnails and estimates.

#include <cstdint>
#include <string>

#include "modules/augment/convert/image/image.hpp"

namespace quorvantel::modules::augment::convert::image {

struct ResizeError {
  bool source = false;  // the source buffer was refused (else the resampling failed)
  std::string text;
};

// The picture resampled to width x height. Fails for an empty or inconsistent source, and
// for a target of 0 pixels or beyond the decoded-size limit.
std::expected<Image, ResizeError> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height);

// The same convolution with the triangle (bilinear) filter: cheaper, for small pictures
// drawn often, such as the dock's thumbnails.
std::expected<Image, ResizeError> resize_bilinear(const Image& source, std::uint32_t width, std::uint32_t height);

// Fast thumbnail sampling: each target pixel is the alpha-weighted average of the source
// pixels it covers (the nearest one when enlarging). Same failures as resize_lanczos3.
std::expected<Image, ResizeError> sample_thumbnail(const Image& source, std::uint32_t width, std::uint32_t height);

}  // namespace quorvantel::modules::augment::convert::image
