/*
 * Checks which of the dock's three timers run for a given dock state, against a fake port that
 * holds the armed timers and counts calls. One test starts with all three armed and expects a sync
 * to leave just those the state needs. The other starts with none, syncs twice, then kills twice,
 * so repeated calls must change nothing. Both sides are compared: the port's timers and the
 * state's own armed flags.
 */
#include <gtest/gtest.h>

#include "fakes/fake_dock_port.hpp"
#include "modules/native_dock/dock_state.hpp"
#include "modules/stash/manager/manager.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using fakes::FakeDockPort;
using Kind = FakeDockPort::Call::Kind;

struct Scene {
  FakeDockPort port;
  DockState state;
  Scene() {
    // The tests write through both shared pointers, so they must point at real objects before a
    // case starts.
    state.stash = std::make_shared<stash::StashManager>();
    state.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
  }
};

TEST(DockTimers, SyncFollowsTheState) {
  struct Case {
    const char* what;
    std::uint32_t pending;
    bool converting;
    bool animating;
    bool hovered;
    bool tooltip_visible;
    bool countdown;
    bool frame, tooltip, autohide;  // armed afterwards
  };
  const Case cases[] = {
      {"idle", 0, false, false, false, false, false, false, false, false},
      {"ingest running", 2, false, false, false, false, false, true, false, false},
      {"an item converting", 0, true, false, false, false, false, true, false, false},
      {"animating", 0, false, true, false, false, false, true, false, false},
      {"a tile hovered, card not yet shown", 0, false, false, true, false, false, false, true, false},
      {"a tile hovered, card shown", 0, false, false, true, true, false, false, false, false},
      {"auto-hide countdown", 0, false, false, false, false, true, false, false, true},
  };
  for (const auto& c : cases) {
    Scene s;
    // Start with everything armed, to see the kills too.
    s.state.timer_armed = {true, true, true};
    // Filled in directly, in step with the flags above, so that no set_timer call is counted
    // before the sync. The shared period is arbitrary here, as this test checks just whether a
    // timer is armed.
    for (std::uint32_t id : {FRAME_TIMER, TOOLTIP_TIMER, AUTOHIDE_TIMER}) s.port.armed[id] = kFramePeriod;
    s.state.pending_ingest_jobs->store(c.pending);
    if (c.converting) s.state.stash->set_converting("x", true);
    if (c.animating) s.state.animation.phase = render::DockAnimationPhase::showing;
    if (c.hovered) s.state.hovered_row = 0;
    s.state.tooltip_visible = c.tooltip_visible;
    if (c.countdown) s.state.leave_started_at = s.port.now();
    sync_timers(s.port, s.state);
    EXPECT_EQ(s.port.timer_armed(FRAME_TIMER), c.frame) << c.what;
    EXPECT_EQ(s.port.timer_armed(TOOLTIP_TIMER), c.tooltip) << c.what;
    EXPECT_EQ(s.port.timer_armed(AUTOHIDE_TIMER), c.autohide) << c.what;
    EXPECT_EQ(s.state.armed(DockTimer::frame), c.frame) << c.what;
    EXPECT_EQ(s.state.armed(DockTimer::tooltip), c.tooltip) << c.what;
    EXPECT_EQ(s.state.armed(DockTimer::autohide), c.autohide) << c.what;
    EXPECT_EQ(s.port.count(Kind::set_timer), 0u) << c.what << ": a set timer is never set again";
  }
}

TEST(DockTimers, ArmsWithTheirPeriodsOnceAndKillsAll) {
  Scene s;
  s.state.pending_ingest_jobs->store(1);
  // With tooltip_visible left unset, a hovered row needs the tooltip timer; once the card shows,
  // the table above expects it gone.
  s.state.hovered_row = 2;
  s.state.leave_started_at = s.port.now();
  sync_timers(s.port, s.state);
  // The second sync finds all three armed, so the count below stays at 3 and not 6.
  sync_timers(s.port, s.state);
  ASSERT_EQ(s.port.count(Kind::set_timer), 3u);
  EXPECT_EQ(s.port.armed.at(FRAME_TIMER), std::chrono::milliseconds(33));
  EXPECT_EQ(s.port.armed.at(TOOLTIP_TIMER), std::chrono::milliseconds(16));
  EXPECT_EQ(s.port.armed.at(AUTOHIDE_TIMER), std::chrono::milliseconds(100));

  kill_timers(s.port, s.state);
  EXPECT_TRUE(s.port.armed.empty());
  EXPECT_EQ(s.port.count(Kind::kill_timer), 3u);
  kill_timers(s.port, s.state);
  EXPECT_EQ(s.port.count(Kind::kill_timer), 3u) << "only set timers are killed";
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
