#include "modules/augment/convert/image/resample.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>
#include <vector>

#include "modules/augment/convert/image/parallel.hpp"

namespace quorvantel::modules::augment::convert::image {

namespace {

// A convolution filter: its weight at a distance and its reach in source pixels.
struct Filter {
  double (*weight)(double);
  double support;
};

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double lanczos3(double x) {
  x = std::fabs(x);
  return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

double triangle(double x) {
  x = std::fabs(x);
  return x < 1.0 ? 1.0 - x : 0.0;
}

constexpr Filter kLanczos3{lanczos3, 3.0};
constexpr Filter kBilinear{triangle, 1.0};

// The taps of one axis: for each output position, the first source index and its weights.
struct Taps {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // `width` per output position
  std::size_t width = 0;
};

// Filter placement and support as the usual resize does it: centres at (i + 0.5) / factor,
// the kernel stretched by 1 / factor when shrinking, weights normalised to sum 1.
Taps make_taps(std::uint32_t src, std::uint32_t dst, const Filter& filter) {
  const double factor = static_cast<double>(dst) / src;
  double scale = std::max(1.0 / factor, 1.0);
  double support = scale * filter.support;
  if (support < 0.5) {
    support = 0.5;
    scale = 1.0;
  }
  Taps taps;
  taps.width = static_cast<std::size_t>(2.0 * support + 3.0);
  taps.start.resize(dst);
  taps.count.resize(dst);
  taps.weights.assign(std::size_t{dst} * taps.width, 0.0f);
  std::vector<double> w(taps.width);
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) / factor;
    const auto start = static_cast<std::int64_t>(std::max(centre - support + 0.5, 0.0));
    auto stop = static_cast<std::int64_t>(std::min(centre + support + 0.5, static_cast<double>(src)));
    stop = std::min<std::int64_t>(stop, start + static_cast<std::int64_t>(taps.width));
    double density = 0.0;
    const std::int64_t n = std::max<std::int64_t>(stop - start, 1);
    for (std::int64_t j = 0; j < n; ++j) {
      w[j] = filter.weight((static_cast<double>(start + j) - centre + 0.5) / scale);
      density += w[j];
    }
    const double norm = density != 0.0 ? 1.0 / density : 1.0;
    taps.start[i] = static_cast<std::uint32_t>(std::min<std::int64_t>(start, src - 1));
    taps.count[i] = static_cast<std::uint32_t>(std::min<std::int64_t>(n, src - taps.start[i]));
    for (std::int64_t j = 0; j < n; ++j) taps.weights[i * taps.width + j] = static_cast<float>(w[j] * norm);
  }
  return taps;
}

std::expected<void, ResizeError> check(const Image& source, std::uint32_t width, std::uint32_t height) {
  if (source.width == 0 || source.height == 0 || source.rgba.size() != source.pixel_count() * 4) {
    return std::unexpected(ResizeError{true, fmt::format("invalid {}x{} source buffer of {} bytes", source.width,
                                                         source.height, source.rgba.size())});
  }
  if (auto ok = check_decoded_size(width, height); !ok) return std::unexpected(ResizeError{false, ok.error()});
  return {};
}

// An uninitialised target of the checked size, keeping what the source says of itself.
Image target_like(const Image& source, std::uint32_t width, std::uint32_t height) {
  Image out;
  out.width = width;
  out.height = height;
  out.grey = source.grey;
  out.rgba.resize(std::size_t{width} * height * 4);
  return out;
}

// One RGBA pixel as four floats. GCC's vector extension lowers this to SSE on x86-64 (its
// baseline, so no special target is needed) and to plain scalar code elsewhere.
typedef float Pixel __attribute__((vector_size(16)));

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// A source row as premultiplied float pixels.
void premultiply_row(const std::uint8_t* s, std::size_t width, Pixel* out) {
  constexpr float k = 1.0f / 255.0f;
  for (std::size_t x = 0; x < width; ++x, s += 4) {
    const float a = s[3];
    const Pixel p = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), a};
    const float m = a * k;
    out[x] = p * Pixel{m, m, m, 1.0f};
  }
}

void filter_row(const Taps& taps, const Pixel* row, Pixel* out) {
  for (std::size_t x = 0; x < taps.start.size(); ++x) {
    const float* w = taps.weights.data() + x * taps.width;
    const Pixel* p = row + taps.start[x];
    Pixel acc = {0, 0, 0, 0};
    for (std::uint32_t k = 0; k < taps.count[x]; ++k) acc += p[k] * w[k];
    out[x] = acc;
  }
}

// Back to straight alpha and bytes.
void store_row(const Pixel* acc, std::size_t width, std::uint8_t* d) {
  for (std::size_t x = 0; x < width; ++x, d += 4) {
    const Pixel p = acc[x];
    const float a = std::clamp(p[3], 0.0f, 255.0f);
    const float inv = a > 0.0f ? 255.0f / a : 0.0f;
    d[0] = to_byte(p[0] * inv);
    d[1] = to_byte(p[1] * inv);
    d[2] = to_byte(p[2] * inv);
    d[3] = to_byte(a);
  }
}

std::expected<Image, ResizeError> convolve(const Image& source, std::uint32_t width, std::uint32_t height,
                                           const Filter& filter) {
  if (auto ok = check(source, width, height); !ok) return std::unexpected(ok.error());
  const Taps tx = make_taps(source.width, width, filter);
  const Taps ty = make_taps(source.height, height, filter);
  const std::size_t sw = source.width, dw = width;
  Image out = target_like(source, width, height);

  // Each band of output rows filters the source rows it needs horizontally into a small
  // ring (a row is dropped once no later output row of the band reads it), so no
  // full-size intermediate picture is ever built. Neighbouring bands filter the few rows
  // they share twice.
  const std::size_t ring_rows = ty.width;
  parallel_for_rows(height, 32, [&](std::size_t begin, std::size_t end) {
    std::vector<Pixel> src_row(sw);
    std::vector<Pixel> ring(ring_rows * dw);
    std::vector<Pixel> acc(dw);
    std::size_t next = ty.start[begin];  // the next source row to filter
    for (std::size_t y = begin; y < end; ++y) {
      const std::size_t first = ty.start[y], count = ty.count[y];
      next = std::max(next, first);
      for (; next < first + count; ++next) {
        premultiply_row(source.rgba.data() + next * sw * 4, sw, src_row.data());
        filter_row(tx, src_row.data(), ring.data() + (next % ring_rows) * dw);
      }
      const float* w = ty.weights.data() + y * ty.width;
      std::fill(acc.begin(), acc.end(), Pixel{0, 0, 0, 0});
      for (std::size_t k = 0; k < count; ++k) {
        const Pixel* p = ring.data() + ((first + k) % ring_rows) * dw;
        const float wk = w[k];
        for (std::size_t x = 0; x < dw; ++x) acc[x] += p[x] * wk;
      }
      store_row(acc.data(), dw, out.rgba.data() + y * dw * 4);
    }
  });
  return out;
}

}  // namespace

std::expected<Image, ResizeError> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height) {
  return convolve(source, width, height, kLanczos3);
}

std::expected<Image, ResizeError> resize_bilinear(const Image& source, std::uint32_t width, std::uint32_t height) {
  return convolve(source, width, height, kBilinear);
}

std::expected<Image, ResizeError> sample_thumbnail(const Image& source, std::uint32_t width, std::uint32_t height) {
  if (auto ok = check(source, width, height); !ok) return std::unexpected(ok.error());
  const std::size_t sw = source.width, sh = source.height;
  // Source span [lo, hi) of each target column and row; at least one pixel.
  auto spans = [](std::size_t src, std::size_t dst) {
    std::vector<std::size_t> lo(dst), hi(dst);
    for (std::size_t i = 0; i < dst; ++i) {
      lo[i] = i * src / dst;
      hi[i] = std::max((i + 1) * src / dst, lo[i] + 1);
    }
    return std::pair{lo, hi};
  };
  const auto [xlo, xhi] = spans(sw, width);
  const auto [ylo, yhi] = spans(sh, height);
  Image out = target_like(source, width, height);
  // A thread is worth starting only for a good share of source pixels.
  const std::size_t source_per_row = sw * std::max<std::size_t>(1, sh / height);
  parallel_for_rows(height, std::max<std::size_t>(1, (std::size_t{1} << 18) / source_per_row),
                    [&](std::size_t begin, std::size_t end) {
    std::vector<std::uint64_t> sums(std::size_t{width} * 4);
    for (std::size_t y = begin; y < end; ++y) {
      std::fill(sums.begin(), sums.end(), 0);
      for (std::size_t sy = ylo[y]; sy < yhi[y]; ++sy) {
        const std::uint8_t* row = source.rgba.data() + sy * sw * 4;
        for (std::size_t x = 0; x < width; ++x) {
          std::uint64_t* s = sums.data() + x * 4;
          for (std::size_t sx = xlo[x]; sx < xhi[x]; ++sx) {
            const std::uint8_t* p = row + sx * 4;
            s[0] += std::uint32_t{p[0]} * p[3];
            s[1] += std::uint32_t{p[1]} * p[3];
            s[2] += std::uint32_t{p[2]} * p[3];
            s[3] += p[3];
          }
        }
      }
      std::uint8_t* d = out.rgba.data() + y * std::size_t{width} * 4;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint64_t* s = sums.data() + x * 4;
        const std::uint64_t n = (xhi[x] - xlo[x]) * (yhi[y] - ylo[y]);
        for (int c = 0; c < 3; ++c) d[x * 4 + c] = s[3] != 0 ? static_cast<std::uint8_t>((s[c] + s[3] / 2) / s[3]) : 0;
        d[x * 4 + 3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
      }
    }
  });
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image
