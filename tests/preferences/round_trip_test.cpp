/*
 * Sends 400 random preference trees through both JSON forms and expects an equal tree back each
 * time. A generator fills the fields from one random engine, with small helpers for numbers,
 * enumerators, texts, colours and conversion kinds. The values need not be sensible settings; they
 * only have to be representable, which reaches corners that the default tree does not.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "preferences/preferences.hpp"

namespace quorvantel::preferences {
namespace {

using state::ConversionKind;

// Random trees over the whole value space of every key: any bit pattern of the floats that is
// finite, the full integer widths, texts with escapes and multi-byte characters.
class RandomTree {
 public:
  // A fixed seed makes a failure repeatable with the same build. Another standard library may give
  // other trees, since the mapping used by uniform_int_distribution is left to it.
  explicit RandomTree(std::uint32_t seed) : rng_(seed) {}

  Preferences next() {
    Preferences p;
    auto& a = p.activation;
    a.enabledTriggers = list<ActivationTriggerKind>(4);
    a.clutchKey = text();
    a.dwellEdge = pick<ScreenEdge>();
    a.dwellThresholdMs = u64();
    a.dragDistanceThreshold = f64();
    a.edgeMarginPx = f64();
    a.suppressInFullscreen = coin();

    // The casts keep the low bits, which spreads the values over the full 8-bit and 32-bit ranges.
    p.compression = {static_cast<std::uint8_t>(u64()), static_cast<std::uint32_t>(u64())};

    p.conversion.defaultImage = kind();
    p.conversion.defaultDocument = kind();
    p.conversion.quickPresets.clear();
    // below includes its bound, so this makes zero to four presets, each with up to three
    // extensions, and empty lists are covered too.
    for (int i = below(4); i > 0; --i) {
      std::vector<std::string> exts;
      for (int j = below(3); j > 0; --j) exts.push_back(text());
      p.conversion.quickPresets.push_back({text(), text(), kind(), std::move(exts)});
    }

    auto& d = p.dropZone;
    // Filled by position, so the draws must follow the declaration order of the fields; the same
    // holds for the general group below.
    d = {pick<DropZonePosition>(), pick<ScreenEdge>(),    pick<HideBehavior>(),      text(),
         pick<DragInMode>(),       f64(),                 pick<EdgeAlignment>(),     static_cast<std::uint32_t>(u64()),
         pick<QuickLookModifier>(), pick<MultiSelectModifier>()};

    auto& g = p.general;
    g = {pick<ThemeMode>(), coin(), static_cast<std::uint32_t>(u64()), coin(), f32(), colour(), colour(), f32(),
         static_cast<std::uint32_t>(u64())};

    p.updates.enabled = coin();
    p.updates.channel = pick<UpdateChannel>();
    p.updates.skippedVersions.clear();
    for (int i = below(3); i > 0; --i) p.updates.skippedVersions.push_back(text());

    p.contextMenu.actions = list<ContextMenuActionId>(6);
    p.contextMenu.showMore = coin();
    return p;
  }

 private:
  // Both ends are included: below(1) gives 0 or 1, which coin relies on, and indexing needs size
  // minus one.
  int below(int n) { return std::uniform_int_distribution<int>(0, n)(rng_); }
  bool coin() { return below(1) == 1; }
  std::uint64_t u64() { return (static_cast<std::uint64_t>(rng_()) << 32) | rng_(); }

  template <class E>
  E pick() {
    // The cast assumes that the enumerators run from 0 without gaps, one for each entry in names.
    return static_cast<E>(below(static_cast<int>(json::EnumNames<E>::names.size()) - 1));
  }

  template <class E>
  std::vector<E> list(int most) {
    std::vector<E> out;
    for (int i = below(most); i > 0; --i) out.push_back(pick<E>());
    return out;
  }

  double f64() {
    // Draws again on infinity or NaN. JSON has no number for either, and a NaN would not compare
    // equal to itself after the trip.
    for (;;) {
      const double d = std::bit_cast<double>(u64());
      if (std::isfinite(d)) return d;
    }
  }
  float f32() {
    for (;;) {
      const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng_()));
      if (std::isfinite(f)) return f;
    }
  }

  std::string text() {
    // Covers quotes, backslashes, a newline and a control character, which need escaping, and
    // UTF-8 sequences of two, three and four bytes. Whole pieces are joined, so no sequence is cut
    // in half.
    static constexpr std::array<const char*, 12> kPieces{"a", "Z", "0", "+", " ", "\"", "\\", "\n", "\x01",
                                                         "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    std::string out;
    for (int i = below(10); i > 0; --i) out += kPieces[static_cast<std::size_t>(below(kPieces.size() - 1))];
    return out;
  }

  std::optional<Rgb> colour() {
    if (coin()) return std::nullopt;
    return Rgb{static_cast<std::uint8_t>(rng_()), static_cast<std::uint8_t>(rng_()), static_cast<std::uint8_t>(rng_())};
  }

  ConversionKind kind() {
    if (coin()) return ConversionKind::document(pick<state::DocumentFormat>());
    std::optional<std::uint32_t> max;
    // Leaves the limit unset about half the time, so null and a number both make the trip.
    if (coin()) max = static_cast<std::uint32_t>(u64());
    return ConversionKind::image(pick<state::ImageFormat>(), static_cast<std::uint8_t>(rng_()), max);
  }

  std::mt19937 rng_;
};

TEST(PreferencesRoundTrip, RandomTreesComeBackEqualThroughBothForms) {
  RandomTree gen(20240611);
  for (int i = 0; i < 400; ++i) {
    const Preferences p = gen.next();
    std::string text;
    p.write_json(text);
    // The comparison fails on a refused read as well as on a differing tree, and the message shows
    // the text that caused it.
    EXPECT_EQ(json::from_json_text<Preferences>(text), p) << text;
    EXPECT_EQ(Preferences::from_json_value(p.to_json_value()), p) << text;
    // What the persister writes to disk is the value form's text.
    EXPECT_EQ(json::from_json_text<Preferences>(json::dump(p.to_json_value())), p) << text;
  }
}

}  // namespace
}  // namespace quorvantel::preferences
