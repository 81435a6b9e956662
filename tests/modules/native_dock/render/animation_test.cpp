/*
 * Checks the dock's animation on instants handed in by the tests, with no real clock. show() and
 * hide() start a phase, progress_at() tells how far it is at a given instant, and step() ends
 * phases and eases the menu, card and item values. In each frame track_items() comes before
 * step(), since it notes which items arrived or left and step() then moves them. is_animating()
 * tells when everything has come to rest.
 */
#include "modules/native_dock/render/animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quorvantel::modules::native_dock::render {
namespace {

using std::chrono::milliseconds;

const Instant t0{std::chrono::hours(1000)};

// Goes through whole nanoseconds, so parts of a millisecond count: at(0.5) is 500000 ns after t0.
Instant at(double ms) { return t0 + std::chrono::nanoseconds(static_cast<std::int64_t>(ms * 1e6)); }

// Lets time pass and nothing else: no tile sizes, hovered item, menu or card.
void step_plain(DockAnimation& a, Instant now, bool reduced = false) {
  a.step(now, {}, std::nullopt, false, false, std::nullopt, reduced);
}

TEST(DockAnimation, ShowAndHideTimings) {
  // Progress is linear, 160 ms for a full show and 130 ms for a full hide. A hide after 40 ms
  // starts at 40 / 160 = 0.25 and needs 0.25 * 130 = 32.5 ms, so it is over at 72.5 ms.
  struct Case {
    const char* what;
    bool reduced;
    double hide_after_ms;  // < 0: no hide
    double probe_ms;
    float expected;
  };
  // The shows start at t0 from hidden; hides start `hide_after_ms` later.
  const Case cases[] = {
      {"show halfway at 80 ms", false, -1, 80, 0.5f},
      {"show complete at 160 ms", false, -1, 160, 1.0f},
      {"show capped past its end", false, -1, 400, 1.0f},
      {"a hide 40 ms in starts from a quarter", false, 40, 40, 0.25f},
      {"and is over 32.5 ms later", false, 40, 73, 0.0f},
  };
  for (const auto& c : cases) {
    DockAnimation a;
    a.show(t0, c.reduced);
    if (c.hide_after_ms >= 0) a.hide(at(c.hide_after_ms), c.reduced);
    EXPECT_NEAR(a.progress_at(at(c.probe_ms)), c.expected, 1e-6) << c.what;
  }

  DockAnimation a;
  a.show(t0, false);
  EXPECT_EQ(a.hide(at(40), false), milliseconds(100)) << "a short hide still reports the minimum";
  // At 72 ms the hide has 0.5 ms left, so the progress is still about 0.004; the reported 100 ms
  // does not stretch the animation.
  EXPECT_GT(a.progress_at(at(72)), 0.001f);

  DockAnimation b;
  b.jump_to_shown();
  EXPECT_EQ(b.hide(t0, false), milliseconds(130));
  EXPECT_NEAR(b.progress_at(at(65)), 0.5f, 1e-6);
  // Asking for progress does not change the phase. It takes a step at or after the end to reach
  // hidden, and then another hide has nothing to wait for.
  step_plain(b, at(130));
  EXPECT_EQ(b.phase, DockAnimationPhase::hidden);
  EXPECT_EQ(b.hide(at(140), false), milliseconds(0)) << "hiding what is hidden";
}

TEST(DockAnimation, PhaseTransitions) {
  DockAnimation a;
  a.show(t0, false);
  EXPECT_EQ(a.phase, DockAnimationPhase::showing);
  step_plain(a, at(159));
  EXPECT_EQ(a.phase, DockAnimationPhase::showing);
  step_plain(a, at(160));
  EXPECT_EQ(a.phase, DockAnimationPhase::shown);
  // A phase at rest has no start time.
  EXPECT_FALSE(a.phase_started_at);

  // A show of a shown dock changes nothing.
  a.show(at(200), false);
  EXPECT_EQ(a.phase, DockAnimationPhase::shown);
  EXPECT_FALSE(a.phase_started_at);

  // A show in the middle of a hide turns back from where it is.
  a.hide(at(200), false);
  // 65 of the hide's 130 ms have passed, so the show sets out from 0.5 and not from 0.
  a.show(at(265), false);
  EXPECT_EQ(a.phase, DockAnimationPhase::showing);
  EXPECT_NEAR(a.progress, 0.5f, 1e-6);
  EXPECT_NEAR(a.progress_at(at(265 + 20)), 0.75f, 1e-6) << "the other half in 80 ms";
  EXPECT_EQ(a.progress_at(at(265 + 80)), 1);

  DockAnimation r;
  // Reduced motion changes the phase inside the call, with no step needed, and the hide reports no
  // wait.
  r.show(t0, true);
  EXPECT_EQ(r.phase, DockAnimationPhase::shown);
  EXPECT_EQ(r.hide(t0, true), milliseconds(0));
  EXPECT_EQ(r.phase, DockAnimationPhase::hidden);
}

// One step covers 1 - exp(-gap / 85) of the way: about 0.32 for 33 ms and 0.7563 for 120 ms. A
// longer gap counts as 120 ms, so a late frame does not finish the fade in one jump.
TEST(DockAnimation, EasingIsCappedAt120Ms) {
  struct Case {
    double gap_ms;
    float expected;
  };
  const Case cases[] = {{33, 1 - std::exp(-33.0f / 85)}, {120, 0.7563f}, {500, 0.7563f}};
  for (const auto& c : cases) {
    DockAnimation a;
    a.last_step_at = t0;
    a.step(at(c.gap_ms), {}, std::nullopt, true, false, std::nullopt, false);
    EXPECT_NEAR(a.menu_opacity, c.expected, 1e-4) << c.gap_ms;
  }
  DockAnimation first;  // no previous step: 33 ms
  first.step(t0, {}, std::nullopt, true, false, std::nullopt, false);
  EXPECT_NEAR(first.menu_opacity, 1 - std::exp(-33.0f / 85), 1e-6);
}

TEST(DockAnimation, ArrivalsAndLeaves) {
  DockAnimation a;
  const std::vector<std::string> one{"a"};
  a.track_items(one, t0);
  step_plain(a, t0);
  // Settle the first item.
  for (int i = 1; i <= 60; ++i) {
    a.track_items(one, at(33.0 * i));
    step_plain(a, at(33.0 * i));
  }
  ASSERT_FALSE(a.is_animating());
  EXPECT_EQ(a.item_motion.at("a").size, 52);

  // "b" appears at 2000 ms.
  const std::vector<std::string> two{"a", "b"};
  a.track_items(two, at(2000));
  const ItemMotion& b = a.item_motion.at("b");
  EXPECT_EQ(b.size, 0);
  EXPECT_EQ(b.appear, 0);
  EXPECT_EQ(b.target_size, 52);
  EXPECT_TRUE(a.arrivals.contains("b"));
  // Whether an arrival is recent is judged by the instant given, and 3000 ms is already too late.
  // The entry itself stays until a later track_items() drops it.
  EXPECT_TRUE(a.has_recent_arrival(at(2000 + 2999)));
  EXPECT_FALSE(a.has_recent_arrival(at(2000 + 3000)));
  a.track_items(two, at(5000));
  EXPECT_FALSE(a.arrivals.contains("b")) << "an arrival lives 3 s";

  // Removal: by the leave progress (large frame gaps) or by age (small ones).
  struct Case {
    const char* what;
    double frame_ms;
    double gone_after_ms;  // at least
    double gone_by_ms;     // at most
  };
  // exp(-t / 133) = 0.05 at t = 398 ms; sparse frames find the entry 0.5 s old first.
  const Case cases[] = {{"leave reaches 0.95", 10, 390, 410}, {"0.5 s after the leave began", 300, 600, 600}};
  for (const auto& c : cases) {
    DockAnimation d;
    d.track_items(two, at(100));
    step_plain(d, at(100));
    d.track_items(one, at(100));  // "b" leaves
    ASSERT_TRUE(d.item_motion.at("b").leaving);
    double t = 100;
    while (d.item_motion.contains("b")) {
      t += c.frame_ms;
      d.track_items(one, at(t));
      step_plain(d, at(t));
      // Ends the loop if the entry is not removed.
      ASSERT_LT(t, 2000) << c.what;
    }
    EXPECT_GE(t - 100, c.gone_after_ms - 1e-6) << c.what;
    EXPECT_LE(t - 100, c.gone_by_ms + 1e-6) << c.what;
  }
}

// While the card fades, step() gets no row any more, so the animation has to remember row 3 or the
// card would lose its place. The row is let go once the opacity has faded out.
TEST(DockAnimation, CardKeepsItsRowWhileFading) {
  DockAnimation a;
  a.step(t0, {}, std::nullopt, false, true, 3, false);
  EXPECT_EQ(a.tooltip_row, 3u);
  double t = 0;
  while (a.tooltip_opacity < 1 && t < 2000) {
    t += 33;
    a.step(at(t), {}, std::nullopt, false, true, 3, false);
  }
  // The pointer moves away: the card fades, still for row 3.
  while (a.tooltip_opacity > 0.005f && t < 4000) {
    EXPECT_EQ(a.tooltip_row, 3u) << a.tooltip_opacity;
    t += 33;
    a.step(at(t), {}, std::nullopt, false, false, std::nullopt, false);
  }
  EXPECT_FALSE(a.tooltip_row);
  EXPECT_FALSE(a.is_animating());
}

TEST(DockAnimation, ReducedMotionJumpsAndSettlesUnshownItems) {
  DockAnimation a;
  const std::vector<std::string> ids{"a", "b"};
  a.flash_started_at = t0;
  a.track_items(ids, t0);
  // Only "a" has a tile (the other is beyond the slot limit).
  const ItemSize sizes[] = {{"a", 61.5f}};
  a.tooltip_height_target = 34;
  a.step(t0, sizes, std::string_view("a"), true, false, std::nullopt, true);
  EXPECT_EQ(a.item_motion.at("a").size, 61.5f);
  EXPECT_EQ(a.item_motion.at("a").lift, 1);
  EXPECT_EQ(a.item_motion.at("b").size, 52);
  EXPECT_EQ(a.menu_opacity, 1);
  EXPECT_EQ(a.tooltip_height, 34);
  EXPECT_FALSE(a.flash_started_at);
  EXPECT_FALSE(a.is_animating());
}

TEST(DockAnimation, FlashEndsAfter419Ms) {
  DockAnimation a;
  a.flash_started_at = t0;
  // The flash lasts 420 ms: a step at 419 leaves it running, and the one at 420 clears its start
  // time.
  step_plain(a, at(419));
  EXPECT_TRUE(a.flash_started_at);
  EXPECT_TRUE(a.is_animating());
  step_plain(a, at(420));
  EXPECT_FALSE(a.flash_started_at);
}

// A negative gap counts as zero. Put into the easing formula as it is, it would give an opacity
// below 0.
TEST(DockAnimation, EarlierInstantsCountAsNoTime) {
  DockAnimation a;
  a.show(t0, false);
  EXPECT_EQ(a.progress_at(t0 - std::chrono::seconds(5)), 0);
  a.last_step_at = t0;
  a.step(t0 - std::chrono::seconds(1), {}, std::nullopt, true, false, std::nullopt, false);
  EXPECT_EQ(a.menu_opacity, 0) << "a step back in time eases by nothing";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::render
