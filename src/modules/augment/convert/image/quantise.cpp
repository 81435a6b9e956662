/*
 * Turns RGBA pixels into palette indices in one of two ways. An exact pass collects distinct
 * colours and gives up once they exceed the limit; then a histogram is cut into boxes, each box
 * averaged into a palette colour, and the pixels dithered against that palette. Both ways skip
 * pixels with alpha below kOpaqueEnough, which receive their index in a last pass, once the colour
 * palette is final and the transparent slot can be appended.
 */
#include "modules/augment/convert/image/quantise.hpp"

#include <algorithm>
#include <unordered_map>

namespace quorvantel::modules::augment::convert::image {

namespace {

// 5 bits give 32 levels per channel and 32768 bins in all.
constexpr int kBits = 5;
constexpr int kSide = 1 << kBits;
constexpr std::uint8_t kOpaqueEnough = 128;

// The sums hold the full 8-bit values, so a palette colour is averaged from the real colours and
// not from the coarse bin positions.
struct Bin {
  std::uint64_t count = 0;
  std::uint64_t sum[3] = {0, 0, 0};
};

// Packs the top 5 bits of each channel, red highest: (255, 128, 0) gives 31, 16 and 0, so bin 31 *
// 1024 + 16 * 32 = 32256.
int bin_of(int r, int g, int b) {
  return ((r >> (8 - kBits)) << (2 * kBits)) | ((g >> (8 - kBits)) << kBits) | (b >> (8 - kBits));
}

// Undoes bin_of for one channel, with axis 0 as red: coord(32256, 1) is 16.
int coord(int bin, int axis) { return (bin >> ((2 - axis) * kBits)) & (kSide - 1); }

struct Box {
  std::size_t begin, end;  // range in the list of populated bins
  double error = 0;        // weighted squared spread; the box with most is split next
};

// Sum of squares minus the squared sum over n, which equals the weighted squared distance from the
// mean. Two bins of count 1 that differ only in red, at 0 and 4, give 16 - 16 / 2 = 8.
double spread(const std::vector<int>& bins, const std::vector<Bin>& hist, std::size_t begin, std::size_t end) {
  double n = 0, s[3] = {0, 0, 0}, sq = 0;
  for (std::size_t i = begin; i < end; ++i) {
    const Bin& b = hist[bins[i]];
    const double c = static_cast<double>(b.count);
    n += c;
    for (int a = 0; a < 3; ++a) {
      const double v = coord(bins[i], a);
      s[a] += c * v;
      sq += c * v * v;
    }
  }
  if (n == 0) return 0;
  return sq - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / n;
}

std::vector<std::array<std::uint8_t, 3>> median_cut(const std::vector<Bin>& hist, int colours) {
  std::vector<int> bins;
  for (int i = 0; i < static_cast<int>(hist.size()); ++i) {
    if (hist[i].count > 0) bins.push_back(i);
  }
  std::vector<Box> boxes{{0, bins.size(), spread(bins, hist, 0, bins.size())}};
  while (static_cast<int>(boxes.size()) < colours) {
    auto it = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.error < b.error; });
    // A box with a single bin cannot be divided, so the palette may end up smaller than asked.
    if (it->error <= 0 || it->end - it->begin < 2) break;
    Box box = *it;
    int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], coord(bins[i], a));
        hi[a] = std::max(hi[a], coord(bins[i], a));
      }
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    }
    // Sorts only this box's part of the list, so the ranges held by the other boxes stay valid.
    std::sort(bins.begin() + static_cast<std::ptrdiff_t>(box.begin), bins.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](int a, int b) { return coord(a, axis) < coord(b, axis); });
    std::uint64_t total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += hist[bins[i]].count;
    std::uint64_t running = 0;
    std::size_t cut = box.begin + 1;
    // Stops before the last bin so that both halves keep at least one. Counts 1, 5, 1, 1 total 8:
    // the running sum reaches 6 at the second bin, so the cut falls after it.
    for (std::size_t i = box.begin; i < box.end - 1; ++i) {
      running += hist[bins[i]].count;
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    *it = {box.begin, cut, spread(bins, hist, box.begin, cut)};
    boxes.push_back({cut, box.end, spread(bins, hist, cut, box.end)});
  }
  std::vector<std::array<std::uint8_t, 3>> palette;
  for (const Box& box : boxes) {
    std::uint64_t n = 0, s[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      const Bin& b = hist[bins[i]];
      n += b.count;
      for (int a = 0; a < 3; ++a) s[a] += b.sum[a];
    }
    if (n == 0) continue;
    palette.push_back({static_cast<std::uint8_t>((s[0] + n / 2) / n), static_cast<std::uint8_t>((s[1] + n / 2) / n),
                       static_cast<std::uint8_t>((s[2] + n / 2) / n)});
  }
  return palette;
}

// On a tie the earlier palette entry wins. The largest possible distance, 9 * 255 * 255 = 585225,
// is well below the starting value.
int nearest(const std::vector<std::array<std::uint8_t, 3>>& palette, int r, int g, int b) {
  int best = 0;
  int best_d = 1 << 30;
  for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
    const int dr = r - palette[i][0], dg = g - palette[i][1], db = b - palette[i][2];
    const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;  // rough perceptual weights
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Returns false as soon as the limit is passed, leaving a partial palette that the caller must
// clear; the indices are already sized and are overwritten later.
bool exact_palette(const Image& image, int limit, Quantised& out) {
  std::unordered_map<std::uint32_t, std::uint8_t> seen;
  out.indices.resize(image.pixel_count());
  for (std::size_t i = 0, n = image.pixel_count(); i < n; ++i) {
    const std::uint8_t* p = image.rgba.data() + i * 4;
    if (p[3] < kOpaqueEnough) continue;
    const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    // The index is the map's size before insertion, which matches the colour's position in the
    // palette.
    auto [it, added] = seen.try_emplace(key, static_cast<std::uint8_t>(seen.size()));
    if (added) {
      if (static_cast<int>(seen.size()) > limit) return false;
      out.palette.push_back({p[0], p[1], p[2]});
    }
    out.indices[i] = it->second;
  }
  return true;
}

}  // namespace

Quantised quantise(const Image& image, int max_colours) {
  max_colours = std::clamp(max_colours, 2, 256);
  const std::size_t n = image.pixel_count();
  bool any_transparent = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (image.rgba[i * 4 + 3] < kOpaqueEnough) {
      any_transparent = true;
      break;
    }
  }
  // Keeps one slot back for transparency, so at 256 colours the transparent index is at most 255
  // and still fits a byte.
  const int limit = any_transparent ? max_colours - 1 : max_colours;
  Quantised out;
  if (!exact_palette(image, limit, out)) {
    out.palette.clear();
    std::vector<Bin> hist(std::size_t{1} << (3 * kBits));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = image.rgba.data() + i * 4;
      if (p[3] < kOpaqueEnough) continue;
      Bin& b = hist[bin_of(p[0], p[1], p[2])];
      ++b.count;
      for (int a = 0; a < 3; ++a) b.sum[a] += p[a];
    }
    out.palette = median_cut(hist, limit);
    // Floyd-Steinberg over the picture, nearest colours cached per histogram bin.
    std::vector<std::int16_t> cache(hist.size(), -1);
    const std::size_t w = image.width;
    // Errors are kept in sixteenths, with a spare column at each end so the neighbours of the
    // first and last pixel need no bounds test.
    std::vector<int> err_now((w + 2) * 3, 0), err_next((w + 2) * 3, 0);
    for (std::size_t y = 0; y < image.height; ++y) {
      std::fill(err_next.begin(), err_next.end(), 0);
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        const std::uint8_t* p = image.rgba.data() + i * 4;
        if (p[3] < kOpaqueEnough) continue;
        int c[3];
        for (int a = 0; a < 3; ++a) c[a] = std::clamp(p[a] + err_now[(x + 1) * 3 + a] / 16, 0, 255);
        const int bin = bin_of(c[0], c[1], c[2]);
        // The first colour met in a bin decides the entry for later ones in that bin, trading some
        // accuracy for far fewer palette searches.
        if (cache[bin] < 0) cache[bin] = static_cast<std::int16_t>(nearest(out.palette, c[0], c[1], c[2]));
        const int index = cache[bin];
        out.indices[i] = static_cast<std::uint8_t>(index);
        for (int a = 0; a < 3; ++a) {
          // Measured from the clamped colour. The shares 7, 3, 5 and 1 add up to 16, matching the
          // division when the error is read.
          const int e = c[a] - out.palette[index][a];
          err_now[(x + 2) * 3 + a] += e * 7;
          err_next[x * 3 + a] += e * 3;
          err_next[(x + 1) * 3 + a] += e * 5;
          err_next[(x + 2) * 3 + a] += e;
        }
      }
      std::swap(err_now, err_next);
    }
  }
  // A picture with no opaque pixel has no colours yet; it gets black at 0 and the transparent slot
  // at 1.
  if (out.palette.empty()) out.palette.push_back({0, 0, 0});
  if (any_transparent) {
    out.transparent_index = static_cast<int>(out.palette.size());
    out.palette.push_back({0, 0, 0});
    for (std::size_t i = 0; i < n; ++i) {
      if (image.rgba[i * 4 + 3] < kOpaqueEnough) out.indices[i] = static_cast<std::uint8_t>(out.transparent_index);
    }
  }
  return out;
}

}  // namespace quorvantel::modules::augment::convert::image
