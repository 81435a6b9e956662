// The program itself on a private X server, driven by XTEST input; the dock's answer is its
// window, found by its title.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <thread>

#include "json/value.hpp"
#include "preferences/preferences.hpp"
#include "support/eventually.hpp"
#include "support/linux/product_run.hpp"
#include "support/linux/x_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel {
namespace {

using namespace std::chrono_literals;

// X keycodes (evdev + 8).
constexpr unsigned kControlLeft = 37, kShiftLeft = 50, kKeyS = 39, kKeyA = 38, kArrowUp = 111;

struct Product : ::testing::Test {
  testing::Xvfb x;
  testing::TempDir dir;
  std::filesystem::path log = dir / "state/com.quorvantel.desktop/logs/quorvantel.log";
  std::unique_ptr<testing::LineChild> program;

  // Starts the program, with these settings saved beforehand when given.
  void start(std::optional<preferences::Preferences> settings = std::nullopt) {
    ASSERT_TRUE(x.ok());
    program = testing::start_product(x, dir, settings);
    ASSERT_TRUE(program->started());
    // The start is over ("start-up: ready"): the hook and the drag sentinel have their input
    // selected by now, so nothing sent from here on is missed.
    ASSERT_TRUE(wait_for_dock([](const Seen& w) { return w.has_value(); }, 30s)) << text();
  }

  using Seen = std::optional<testing::WindowGeometry>;
  Seen wait_for_dock(const std::function<bool(const Seen&)>& wanted, std::chrono::milliseconds limit) const {
    auto seen = testing::wait_for_window(x.display(), "QuorvantelDock", wanted, limit);
    return wanted(seen) ? seen : std::nullopt;
  }
  // The dock on screen within the limit (the main thread paints it, which a loaded machine or
  // the sanitizers can keep busy with the web view's start for many seconds).
  Seen dock_shown(std::chrono::milliseconds limit) const {
    return wait_for_dock([](const Seen& w) { return w && w->viewable; }, limit);
  }
  bool dock_hidden(std::chrono::milliseconds limit) const {
    return wait_for_dock([](const Seen& w) { return w && !w->viewable; }, limit).has_value();
  }

  std::string text() const {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::size_t count(const std::string& line) const {
    const auto all = text();
    std::size_t n = 0;
    for (auto at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  }
  bool waits_for_line(const std::string& line, std::size_t times, std::chrono::milliseconds limit = 5s) const {
    return testing::eventually([&] { return count(line) >= times; }, limit);
  }
  // Presses on a peer at the top left and drags to rest at (960, 1020) with a hand's small moves.
  void drag_from_top_left_to_rest_at_the_bottom_centre() {
  x.move_to(150, 150);
  std::this_thread::sleep_for(100ms);
  x.button(1, true);
  for (int i = 1; i <= 30; ++i) {
    x.move_to(150 + i * 27, 150 + i * 29);
    std::this_thread::sleep_for(30ms);
  }
  for (int i = 0; i < 25; ++i) {  // resting, with the small moves of a hand
    x.move_to(960 + i % 2, 1020);
    std::this_thread::sleep_for(40ms);
  }
  }
  void chord(std::initializer_list<unsigned> keys) {
    for (unsigned k : keys) x.key(k, true);
    std::this_thread::sleep_for(50ms);
    for (unsigned k : keys) x.key(k, false);
    std::this_thread::sleep_for(100ms);
  }
};

TEST_F(Product, TheToggleHotkeyShowsAndHidesAndOtherChordsDoNothing) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Near the dock a timed show restarts its countdown instead of hiding on its own.
  x.move_to(960, 850);
  // The first chord right after start-up, pressed once.
  chord({kControlLeft, kShiftLeft, kKeyS});
  const Seen shown = dock_shown(30s);
  ASSERT_TRUE(shown) << text();
  // The expanded empty dock at the bottom centre of the 1920 x 1080 screen.
  EXPECT_EQ(shown->x, 798);
  EXPECT_EQ(shown->y, 884);
  EXPECT_EQ(shown->width, 324);
  EXPECT_EQ(shown->height, 136);
  chord({kControlLeft, kShiftLeft, kKeyS});
  EXPECT_TRUE(dock_hidden(40s)) << text();
  chord({kControlLeft, kShiftLeft, kKeyA});
  chord({kControlLeft, kShiftLeft});
  EXPECT_FALSE(dock_shown(1s));
  for (const char* name : {"KeyS", "KeyA", "ShiftLeft", "ControlLeft"}) {
    EXPECT_EQ(text().find(name), std::string::npos) << "the log names " << name;
  }
}

TEST_F(Product, ShiftWithALeftDragShowsAndTheEmptyDockHidesAboutTwoSecondsAfterRelease) {
  ASSERT_NO_FATAL_FAILURE(start());
  // A hand keeps moving until the dock answers; the first gesture after start-up, made once.
  bool shown = false;
  x.move_to(500, 500);
  x.key(kShiftLeft, true);
  x.button(1, true);
  for (int i = 1; i <= 300 && !shown; ++i) {
    x.move_to(500 + 10 * (i % 40), 500);
    shown = dock_shown(30ms).has_value();
  }
  ASSERT_TRUE(shown || dock_shown(30s)) << text();
  x.button(1, false);
  x.key(kShiftLeft, false);
  const auto released = std::chrono::steady_clock::now();
  ASSERT_TRUE(dock_hidden(10s));
  const auto after = std::chrono::steady_clock::now() - released;
  EXPECT_GE(after, 1800ms);
  // The engine's two seconds, the hide animation, and a loaded machine's delays.
  EXPECT_LE(after, 6000ms);
}

// A steady idle cost shows in every window of time; start-up work and a loaded machine's
// neighbours only in some. So the quietest of a few 5-second windows is the idle cost.
TEST_F(Product, IdleCostsUnderTwoPercentOfACore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own bookkeeping is not the program's idle cost";
#endif
  ASSERT_NO_FATAL_FAILURE(start());
  auto ticks = [&] {
    // utime and stime, fields 14 and 15 of /proc/PID/stat, for the whole process.
    std::ifstream in("/proc/" + std::to_string(program->pid()) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
  };
  double quietest = 1.0;
  for (int window = 0; window < 8 && quietest >= 0.02; ++window) {
    const auto before = ticks();
    std::this_thread::sleep_for(5s);
    const double seconds = static_cast<double>(ticks() - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    quietest = std::min(quietest, seconds / 5.0);
  }
  EXPECT_LT(quietest, 0.02);
}

// With the dwell trigger off (the default) a GTK file drag resting at the bottom centre does
// not summon the dock, and another application's drop target there receives the files.
TEST_F(Product, WithoutTheDwellTriggerAFileDragRestingAtTheBottomCentreReachesTheTargetThere) {
  ASSERT_NO_FATAL_FAILURE(start());
  auto target = testing::start_xdnd_peer(x.display(), {"target", "--at", "700", "960", "--size", "520", "120"});
  ASSERT_TRUE(target.wait_for("ready"));
  auto source = testing::start_xdnd_peer(
      x.display(), {"source", "--uris", dir.file("report.txt"), "--at", "100", "100"});
  ASSERT_TRUE(source.wait_for("ready"));
  drag_from_top_left_to_rest_at_the_bottom_centre();
  EXPECT_FALSE(dock_shown(1s));
  x.button(1, false);
  EXPECT_TRUE(source.wait_for("drag-end"));
  const auto got = target.wait_for("drop ", 2s);
  ASSERT_TRUE(got);
  EXPECT_NE(got->find("report.txt"), std::string::npos);
}

TEST_F(Product, AToggleNamingAnArrowFiresOnlyWithTheArrow) {
  auto settings = preferences::Preferences::defaults();
  settings.dropZone.toggleHotkey = "ControlLeft+ShiftLeft+ArrowUp";
  ASSERT_NO_FATAL_FAILURE(start(settings));
  chord({kControlLeft, kShiftLeft});
  EXPECT_FALSE(dock_shown(300ms));
  chord({kControlLeft, kShiftLeft, kArrowUp});
  EXPECT_TRUE(dock_shown(15s));
}

class DwellDrag : public Product, public ::testing::WithParamInterface<bool> {};

// With the dwell trigger on, a GTK drag resting at the bottom centre summons the dock when it
// carries files, and not when it carries text.
TEST_P(DwellDrag, RestingAtTheBottomCentreShowsForFilesOnly) {
  const bool files = GetParam();
  auto settings = preferences::Preferences::defaults();
  settings.activation.enabledTriggers = {preferences::ActivationTriggerKind::clutchKey,
                                         preferences::ActivationTriggerKind::dwellEdge};
  ASSERT_NO_FATAL_FAILURE(start(settings));
  auto source = testing::start_xdnd_peer(
      x.display(), files ? std::vector<std::string>{"source", "--uris", dir.file("report.txt"), "--at", "100", "100"}
                         : std::vector<std::string>{"source", "--text", "hello", "--at", "100", "100"});
  ASSERT_TRUE(source.wait_for("ready"));
  drag_from_top_left_to_rest_at_the_bottom_centre();
  EXPECT_EQ(dock_shown(files ? 15s : 1s).has_value(), files);
  x.button(1, false);
  const auto end = source.wait_for("drag-end");
  ASSERT_TRUE(end);
  EXPECT_THAT(*end, ::testing::StartsWith("drag-end no-target "));
}

INSTANTIATE_TEST_SUITE_P(Offers, DwellDrag, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Files" : "Text"); });

}  // namespace
}  // namespace quorvantel
