/*
 * Feeds hand-made input events and times to the dwell zone, the two activation triggers and the
 * function that builds them, so no test sleeps or needs a real pointer. A trigger takes events
 * through on_event, each with an armed flag and a time, and should_fire then answers for a given
 * moment. What it remembers between those calls is under test: when the pointer came into the
 * zone, or which keys are held, until reset drops it. The last tests look at which triggers a
 * configuration yields.
 */
#include "modules/activation/engine/triggers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <vector>

namespace quorvantel::modules::activation::engine {
namespace {

using namespace std::chrono_literals;
using hooks::InputEvent;
using preferences::ActivationTriggerKind;
using preferences::EdgeAlignment;
using preferences::ScreenEdge;

// Every ordered comparison with NaN is false, so a clamp or range check can let it through
// depending on which way round it is written. The table below uses it as margin, x and y.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const DesktopBounds kFullHd{0, 1920, 0, 1080};
const Instant t0{};

struct ZoneCase {
  ScreenEdge edge;
  EdgeAlignment alignment;
  double margin;
  double x, y;
  bool inside;
};

// Each span is 520 long and its limits belong to the zone. Centred on 960 it runs from 960 - 260 =
// 700 to 1220; start and end keep 24 from the corner, so 24 + 520 = 544 and 1920 - 24 - 520 =
// 1376. On the vertical edges the centre is 540, which gives 280 to 800.
TEST(DwellZone, MatchesTheEdgeNumbers) {
  const std::vector<ZoneCase> cases{
      // bottom, centre, margin 120: y >= 960 and 700 <= x <= 1220
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 700, 960, true},
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 1220, 1080, true},
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 1221, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 699.5, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 960, 959.9, false},
      // start: 24..544; end: 1376..1896
      {ScreenEdge::bottom, EdgeAlignment::start, 120, 24, 1000, true},
      {ScreenEdge::bottom, EdgeAlignment::start, 120, 544, 1000, true},
      {ScreenEdge::bottom, EdgeAlignment::start, 120, 23, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::start, 120, 545, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::end, 120, 1376, 1000, true},
      {ScreenEdge::bottom, EdgeAlignment::end, 120, 1896, 1000, true},
      {ScreenEdge::bottom, EdgeAlignment::end, 120, 1375, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::end, 120, 1897, 1000, false},
      // top and the vertical edges run their span along the other axis
      {ScreenEdge::top, EdgeAlignment::center, 120, 960, 120, true},
      {ScreenEdge::top, EdgeAlignment::center, 120, 960, 121, false},
      {ScreenEdge::left, EdgeAlignment::center, 120, 120, 540, true},
      {ScreenEdge::left, EdgeAlignment::center, 120, 0, 280, true},
      {ScreenEdge::left, EdgeAlignment::center, 120, 0, 279, false},
      {ScreenEdge::left, EdgeAlignment::center, 120, 121, 540, false},
      {ScreenEdge::right, EdgeAlignment::center, 120, 1800, 800, true},
      {ScreenEdge::right, EdgeAlignment::center, 120, 1799, 540, false},
      // negative and not-a-number margins shrink the band to the edge line
      {ScreenEdge::bottom, EdgeAlignment::center, -50, 960, 1080, true},
      {ScreenEdge::bottom, EdgeAlignment::center, -50, 960, 1079, false},
      {ScreenEdge::bottom, EdgeAlignment::center, kNaN, 960, 1080, true},
      {ScreenEdge::bottom, EdgeAlignment::center, kNaN, 960, 1079, false},
      // a coordinate that is not a number is outside
      {ScreenEdge::bottom, EdgeAlignment::center, 120, kNaN, 1000, false},
      {ScreenEdge::bottom, EdgeAlignment::center, 120, 960, kNaN, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.edge) << "/" << static_cast<int>(c.alignment) << " m="
                                    << c.margin << " (" << c.x << ", " << c.y << ")");
    const DwellZone zone{c.edge, c.alignment, c.margin, kFullHd};
    EXPECT_EQ(zone.contains(c.x, c.y), c.inside);
  }
}

// The rectangle has to agree with contains(): 1220 and 1080 are its right and bottom here, and
// that point still counts as inside in the table above.
TEST(DwellZone, RectangleIsTheZone) {
  const DwellZone zone{ScreenEdge::bottom, EdgeAlignment::center, 120, kFullHd};
  const auto r = zone.rect();
  EXPECT_EQ(r.left, 700);
  EXPECT_EQ(r.right, 1220);
  EXPECT_EQ(r.top, 960);
  EXPECT_EQ(r.bottom, 1080);
}

TEST(DwellEdgeTrigger, FiresAfterTheThresholdInTheZoneOnlyWhileArmed) {
  DwellEdgeTrigger dwell({ScreenEdge::bottom, EdgeAlignment::center, 120, kFullHd}, 400);
  dwell.on_event(InputEvent::move(960, 1000), false, t0);
  EXPECT_FALSE(dwell.should_fire(t0 + 500ms));  // disarmed
  // The timer ran while disarmed: a drag starting in the zone fires at once.
  dwell.on_event(InputEvent::move(961, 1000), true, t0 + 500ms);
  EXPECT_TRUE(dwell.should_fire(t0 + 500ms));
  // Leaving and re-entering restarts the time; moving inside does not.
  dwell.on_event(InputEvent::move(100, 100), true, t0 + 510ms);
  // This new entry moves the due time to 520 + 400 = 920 ms, and exactly 400 ms is enough. Had the
  // move at 900 restarted the count, it would be due at 1300 instead.
  dwell.on_event(InputEvent::move(960, 1000), true, t0 + 520ms);
  dwell.on_event(InputEvent::move(970, 1010), true, t0 + 900ms);
  EXPECT_FALSE(dwell.should_fire(t0 + 919ms));
  EXPECT_TRUE(dwell.should_fire(t0 + 920ms));
  // A key event keeps the timer but follows the armed flag.
  dwell.on_event(InputEvent::key_down(HookKey::named(KeyName::KeyA)), false, t0 + 930ms);
  // The pointer has rested for 410 ms by now, past the threshold, so only the cleared armed flag
  // holds the trigger back.
  EXPECT_FALSE(dwell.should_fire(t0 + 930ms));
  // A wheel event can arm the trigger again but starts no timer. If reset kept the entry at 520
  // ms, the last check would see 1480 ms and fire.
  dwell.reset();
  dwell.on_event(InputEvent::wheel(), true, t0 + 940ms);
  EXPECT_FALSE(dwell.should_fire(t0 + 2s));  // reset: needs the full time from a new move
}

// The time elapsed at the entry itself is 0, which already meets a threshold of 0, so no second
// event is needed.
TEST(DwellEdgeTrigger, ZeroThresholdFiresAtTheFirstArmedTurn) {
  DwellEdgeTrigger dwell({ScreenEdge::bottom, EdgeAlignment::center, 120, kFullHd}, 0);
  dwell.on_event(InputEvent::move(960, 1000), true, t0);
  EXPECT_TRUE(dwell.should_fire(t0));
}

HookKey named(KeyName n) { return HookKey::named(n); }

struct ClutchCase {
  const char* name;
  std::vector<HookKey> combo;
  std::vector<InputEvent> events;
  bool fires;
};

// Keys match by physical side and in any order of pressing. The empty combo is a case of its own:
// "all its keys are held" is trivially true for no keys, yet it must not fire.
TEST(ClutchKeyTrigger, FiresWhenTheWholeComboIsHeldDuringADrag) {
  const auto shift_l = named(KeyName::ShiftLeft);
  const auto shift_r = named(KeyName::ShiftRight);
  const auto ctrl = named(KeyName::ControlLeft);
  const std::vector<ClutchCase> cases{
      {"left shift", {shift_l}, {InputEvent::key_down(shift_l)}, true},
      {"right shift does not count", {shift_l}, {InputEvent::key_down(shift_r)}, false},
      {"released again", {shift_l}, {InputEvent::key_down(shift_l), InputEvent::key_up(shift_l)}, false},
      {"two keys, one order", {ctrl, shift_l}, {InputEvent::key_down(ctrl), InputEvent::key_down(shift_l)}, true},
      {"two keys, other order", {ctrl, shift_l}, {InputEvent::key_down(shift_l), InputEvent::key_down(ctrl)}, true},
      {"one of two", {ctrl, shift_l}, {InputEvent::key_down(shift_l)}, false},
      {"empty combo", {}, {InputEvent::key_down(shift_l)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClutchKeyTrigger clutch(c.combo);
    for (const auto& e : c.events) clutch.on_event(e, true, t0);
    clutch.on_event(InputEvent::move(1, 1), true, t0);
    EXPECT_EQ(clutch.should_fire(t0), c.fires);
  }
}

TEST(ClutchKeyTrigger, ResetForgetsHeldKeysAndDisarms) {
  const auto shift = named(KeyName::ShiftLeft);
  ClutchKeyTrigger clutch({shift});
  // A key pressed before the drag is remembered although it cannot fire yet; the armed move that
  // follows is enough, without a second key-down.
  clutch.on_event(InputEvent::key_down(shift), false, t0);
  EXPECT_FALSE(clutch.should_fire(t0));
  clutch.on_event(InputEvent::move(1, 1), true, t0);
  EXPECT_TRUE(clutch.should_fire(t0));
  clutch.reset();
  clutch.on_event(InputEvent::move(2, 2), true, t0);
  EXPECT_FALSE(clutch.should_fire(t0));  // counts again only from its next key-down
  clutch.on_event(InputEvent::key_down(shift), true, t0);
  EXPECT_TRUE(clutch.should_fire(t0));
}

// Reduces the list to its kinds in order, so one comparison checks count, order and duplicates
// together. The pointers are dereferenced unchecked and must not be null.
std::vector<ActivationTriggerKind> kinds(const std::vector<std::unique_ptr<ActivationTrigger>>& triggers) {
  std::vector<ActivationTriggerKind> out;
  for (const auto& t : triggers) out.push_back(t->kind());
  return out;
}

TEST(RebuildTriggers, ClutchFirstAndOneOfEachKind) {
  using K = ActivationTriggerKind;
  const std::vector<std::pair<std::vector<K>, std::vector<K>>> cases{
      {{K::dwellEdge, K::clutchKey}, {K::clutchKey, K::dwellEdge}},
      {{K::clutchKey, K::clutchKey}, {K::clutchKey}},
      {{K::dwellEdge}, {K::dwellEdge}},
      {{}, {}},
  };
  for (const auto& [enabled, built] : cases) {
    EngineConfig config;
    config.enabledTriggers = enabled;
    std::vector<std::unique_ptr<ActivationTrigger>> triggers;
    // A leftover trigger is in the list beforehand, so a rebuild that appended instead of
    // replacing would show up. The empty configuration proves it most plainly, since its list has
    // to end up empty.
    triggers.push_back(std::make_unique<ClutchKeyTrigger>(std::vector<HookKey>{}));
    rebuild_triggers(config, triggers, kFullHd);
    EXPECT_EQ(kinds(triggers), built);
  }
}

TEST(RebuildTriggers, OnlyTheDwellTriggerNeedsAFileDrag) {
  EngineConfig config;
  config.enabledTriggers = {ActivationTriggerKind::clutchKey, ActivationTriggerKind::dwellEdge};
  std::vector<std::unique_ptr<ActivationTrigger>> triggers;
  rebuild_triggers(config, triggers, kFullHd);
  ASSERT_EQ(triggers.size(), 2U);
  EXPECT_FALSE(triggers[0]->requires_file_drag());
  EXPECT_TRUE(triggers[1]->requires_file_drag());
}

}  // namespace
}  // namespace quorvantel::modules::activation::engine
