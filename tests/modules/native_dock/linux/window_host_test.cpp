// The dock's real window on a private X display: painting, stacking, the input shape, drops
// from and drags to a foreign XDND peer, the dock thread's posts and timers.

#include <gtest/gtest.h>
// After gtest: Xlib defines None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "modules/native_dock/dock_runtime.hpp"
#include "support/linux/desktop_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::glide;
using testing::pump_for;
using testing::pump_until;
using testing::RecordingEvents;
using testing::xdotool;

struct Placed {
  std::int32_t x, y;
  render::Pixmap canvas;
};

Placed solid(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g,
             std::uint8_t b) {
  auto canvas = render::Pixmap::create(w, h);
  canvas->clear(render::rgba(r, g, b, 0xFF));
  return {x, y, std::move(*canvas)};
}

class DockWindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::desktop_ready()) GTEST_SKIP() << "no Xvfb or GTK";
    auto started = start_dock_window([this](DockWindow&) {
      auto events = std::make_unique<RecordingEvents>();
      events_ = events.get();
      return events;
    });
    ASSERT_TRUE(started) << started.error();
    dock_ = *started;
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }
  void TearDown() override {
    if (dock_) dock_->stop();
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  // Presents the image with these input parts and shows the window.
  void show(const Placed& frame, std::vector<Rect> input) {
    dock_->run_on_dock([&](DockWindow& w, DockWindowEvents&) {
      w.present(frame.canvas, frame.x, frame.y);
      w.set_input_region(input);
      w.show_no_activate();
    });
    const int want_x = frame.x, want_y = frame.y;
    const int want_w = static_cast<int>(frame.canvas.width()), want_h = static_cast<int>(frame.canvas.height());
    ASSERT_TRUE(pump_until([&] {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(x_, static_cast<Window>(dock_->handle()), &a)) return false;
      return a.map_state == IsViewable && a.x == want_x && a.y == want_y && a.width == want_w && a.height == want_h;
    }));
    pump_for(200ms);
  }

  std::uint32_t pixel_at(int x, int y) {
    XSync(x_, False);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return value;
  }

  // Index of the window among the root's children, bottom first; -1 when absent.
  int stacking_index(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int index = -1;
    if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i)
        if (children[i] == w) index = static_cast<int>(i);
      XFree(children);
    }
    return index;
  }

  Window peer_window() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (XFetchName(x_, children[i], &name) && name != nullptr) {
        if (std::string(name) == "QuorvantelPeer") found = children[i];
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  int count(const std::string& line) const {
    int n = 0;
    for (const auto& l : events_->lines()) n += l == line;
    return n;
  }
  int count_prefix(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : events_->lines()) n += l.starts_with(prefix);
    return n;
  }

  std::shared_ptr<RunningDock> dock_;
  RecordingEvents* events_ = nullptr;
  Display* x_ = nullptr;
};

TEST_F(DockWindowOnX, PaintsTheFrameAtItsPlaceUnderItsTitle) {
  show(solid(300, 200, 120, 90, 0x33, 0x66, 0x99), {{0, 0, 120, 90}});
  EXPECT_EQ(pixel_at(330, 230), 0x336699u);
  EXPECT_EQ(pixel_at(419, 289), 0x336699u);
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(x_, static_cast<Window>(dock_->handle()), &name));
  EXPECT_STREQ(name, "QuorvantelDock");
  XFree(name);

  // A newer frame moves and repaints the window.
  show(solid(600, 400, 50, 40, 0xF0, 0x10, 0x20), {{0, 0, 50, 40}});
  EXPECT_EQ(pixel_at(610, 410), 0xF01020u);
}

TEST_F(DockWindowOnX, EveryShowRaisesItAboveWindowsMappedLater) {
  show(solid(300, 300, 100, 100, 0x10, 0x20, 0x30), {{0, 0, 100, 100}});
  Child peer({QV_XDND_PEER, "target", "--refuse", "--at", "250", "250"});
  ASSERT_TRUE(peer.wait_line("ready"));
  const Window peer_w = peer_window();
  ASSERT_NE(peer_w, 0u);
  EXPECT_LT(stacking_index(static_cast<Window>(dock_->handle())), stacking_index(peer_w));
  dock_->run_on_dock([](DockWindow& w, DockWindowEvents&) { w.show_no_activate(); });
  ASSERT_TRUE(pump_until([&] { return stacking_index(static_cast<Window>(dock_->handle())) > stacking_index(peer_w); }));
}

TEST_F(DockWindowOnX, ClicksOutsideTheInputPartsReachTheWindowBelow) {
  Child peer({QV_XDND_PEER, "target", "--refuse", "--at", "500", "500"});
  ASSERT_TRUE(peer.wait_line("ready"));
  show(solid(500, 500, 200, 200, 0x80, 0x80, 0x80), {{0, 0, 100, 200}});

  ASSERT_TRUE(xdotool({"mousemove", "650", "600", "click", "1"}));
  EXPECT_TRUE(peer.wait_line("press"));
  EXPECT_FALSE(events_->has_prefix("down"));

  ASSERT_TRUE(xdotool({"mousemove", "550", "600", "click", "1"}));
  EXPECT_TRUE(pump_until([&] { return events_->has("up 50 100"); }));
  EXPECT_TRUE(events_->has("down 50 100"));
  EXPECT_EQ(peer.lines().size(), 2u);  // "ready" and the one press
}

TEST_F(DockWindowOnX, TheSecondPressOfADoubleClickArrivesAsTheDoubleClickAlone) {
  show(solid(500, 500, 200, 200, 0x80, 0x80, 0x80), {{0, 0, 200, 200}});
  ASSERT_TRUE(xdotool({"mousemove", "520", "530", "click", "--repeat", "2", "--delay", "60", "1"}));
  ASSERT_TRUE(pump_until([&] { return events_->lines().size() >= 4; }));
  pump_for(200ms);
  std::vector<std::string> presses;
  for (const auto& l : events_->lines())
    if (l != "leave") presses.push_back(l);
  EXPECT_EQ(presses, (std::vector<std::string>{"down 20 30", "up 20 30", "double 20 30", "up 20 30"}));
}

TEST_F(DockWindowOnX, DroppedFilesArriveAsPathsAndTextIsRefused) {
  show(solid(800, 300, 200, 200, 0x40, 0x40, 0x40), {{0, 0, 200, 200}});
  testing::TempDir dir;
  testing::write(dir / "a.txt", "a");
  testing::write(dir / "b c.txt", "b");
  const std::string a = (dir / "a.txt").string(), b = (dir / "b c.txt").string();
  struct Case {
    const char* kind;
    std::vector<std::string> payload;
    std::string want_drop;  // empty: no drop reaches the dock
    std::string want_end;  // the start of the source's last line: "drag-end RESULT DROPPED"
  };
  const std::vector<Case> cases{
      // Other schemes are skipped; the source sees a copy.
      {"uris",
       {"file://" + a, "https://example.com/x.png", "file://" + dir.str() + "/b%20c.txt"},
       "drop " + a + " " + b,
       "drag-end success 1 2"},
      {"text", {"just some words"}, "", "drag-end no-target 0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> args{QV_XDND_PEER, "source", "--at", "100", "100", std::string("--") + c.kind};
    args.insert(args.end(), c.payload.begin(), c.payload.end());
    Child peer(args);
    ASSERT_TRUE(peer.wait_line("ready"));
    const int drops = count_prefix("drop");
    std::vector<std::string> drag{"mousemove", "150", "150", "mousedown", "1"};
    for (auto& step : glide(150, 150, 900, 400)) drag.push_back(step);
    drag.insert(drag.end(), {"sleep", "0.3", "mousemove", "905", "405", "sleep", "0.2"});
    ASSERT_TRUE(xdotool(drag));
    // A drop the dock takes is let go only once its answer reached the source, however long
    // that takes on a loaded machine; a refused one has no answer to wait for.
    if (!c.want_drop.empty()) {
      EXPECT_TRUE(pump_until([&] {
        for (const auto& l : peer.lines())
          if (l.starts_with("accepted ")) return true;
        return false;
      })) << ::testing::PrintToString(peer.lines());
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pump_until([&] {
      const auto lines = peer.lines();
      return !lines.empty() && lines.back().starts_with("drag-end ") && lines.back().starts_with(c.want_end);
    })) << ::testing::PrintToString(peer.lines());
    pump_for(300ms);
    if (c.want_drop.empty())
      EXPECT_EQ(count_prefix("drop"), drops);
    else
      EXPECT_TRUE(events_->has(c.want_drop)) << ::testing::PrintToString(events_->lines());
  }
}

TEST_F(DockWindowOnX, DragOutReportsWhetherTheTargetTookTheFiles) {
  testing::TempDir dir;
  testing::write(dir / "out.txt", "out");
  const std::string file = (dir / "out.txt").string();
  struct Case {
    const char* mode;  // the peer's answer; "self": let go over the dock itself
    std::string want_outcome;
    bool peer_gets_uri;
  };
  const std::vector<Case> cases{
      {"accept", "drag " + std::to_string(static_cast<int>(DragOutcome::dropped_copy)), true},
      {"refuse", "drag " + std::to_string(static_cast<int>(DragOutcome::refused)), false},
      {"self", "drag " + std::to_string(static_cast<int>(DragOutcome::refused)), false},
  };
  show(solid(300, 600, 200, 200, 0x20, 0x60, 0x20), {{0, 0, 200, 200}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string mode = c.mode;
    Child peer(mode == "accept" ? std::vector<std::string>{QV_XDND_PEER, "target", "--at", "1000", "600"}
                                : std::vector<std::string>{QV_XDND_PEER, "target", "--refuse", "--at", "1000", "600"});
    ASSERT_TRUE(peer.wait_line("ready"));
    const auto downs = count("down 50 50"), drags = count_prefix("drag ");
    ASSERT_TRUE(xdotool({"mousemove", "350", "650", "mousedown", "1"}));
    ASSERT_TRUE(pump_until([&] { return count("down 50 50") > downs; }));
    dock_->run_on_dock([&](DockWindow& w, DockWindowEvents&) { w.begin_drag({file}); });
    pump_for(200ms);
    std::vector<std::string> drag;
    const int to_x = mode == "self" ? 420 : 1100, to_y = 700;
    for (auto& step : glide(350, 650, to_x, to_y)) drag.push_back(step);
    drag.insert(drag.end(), {"sleep", "0.3", "mousemove", std::to_string(to_x + 5), std::to_string(to_y + 5),
                             "sleep", "0.2"});
    ASSERT_TRUE(xdotool(drag));
    // Let go once the peer has answered: its answer then reaches the dock before the release
    // does, however long the dock takes to read them on a loaded machine.
    if (mode != "self") {
      ASSERT_TRUE(pump_until([&] { return peer.has_line("over"); })) << ::testing::PrintToString(peer.lines());
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(pump_until([&] { return count_prefix("drag ") > drags; })) << ::testing::PrintToString(events_->lines());
    std::string outcome;
    for (const auto& l : events_->lines())
      if (l.starts_with("drag ")) outcome = l;
    EXPECT_EQ(outcome, c.want_outcome);
    pump_for(200ms);
    EXPECT_EQ(peer.has_line("drop file://" + file), c.peer_gets_uri) << ::testing::PrintToString(peer.lines());
    EXPECT_FALSE(events_->has_prefix("drop"));
    ASSERT_TRUE(xdotool({"mousemove", "10", "10"}));
  }
}

// The dock thread asks for a drag only after the press and the move went through its queue:
// a button let go meanwhile must not leave a drag holding the pointer until the next click.
TEST_F(DockWindowOnX, ADragAskedForAfterTheButtonWasLetGoIsCancelled) {
  testing::TempDir dir;
  testing::write(dir / "out.txt", "out");
  const auto file = dir / "out.txt";
  show(solid(300, 600, 200, 200, 0x20, 0x60, 0x20), {{0, 0, 200, 200}});
  ASSERT_TRUE(xdotool({"mousemove", "350", "650", "mousedown", "1", "mouseup", "1"}));
  ASSERT_TRUE(pump_until([&] { return events_->has("up 50 50"); }));
  dock_->run_on_dock([&](DockWindow& w, DockWindowEvents&) { w.begin_drag({file}); });
  ASSERT_TRUE(pump_until([&] { return count_prefix("drag ") > 0; }, 10s)) << ::testing::PrintToString(events_->lines());
  EXPECT_TRUE(events_->has("drag " + std::to_string(static_cast<int>(DragOutcome::cancelled))));
  // Nothing holds the pointer: the next press reaches the window.
  ASSERT_TRUE(xdotool({"mousedown", "1", "mouseup", "1"}));
  EXPECT_TRUE(pump_until([&] { return count("up 50 50") == 2; }, 10s)) << ::testing::PrintToString(events_->lines());
}

// Tiles leave and each frame is narrower, centred where the last one was, while the pointer
// rests on the part that takes clicks: the server's crossing events from the reshaping are no
// leave. Only a frame that leaves the pointer off that part is.
TEST_F(DockWindowOnX, FramesThatShrinkUnderAStillPointerAreNoLeaveUntilItIsOff) {
  show(solid(300, 600, 400, 200, 0x20, 0x60, 0x20), {{20, 20, 360, 160}});
  ASSERT_TRUE(xdotool({"mousemove", "490", "700", "sleep", "0.1", "mousemove", "500", "700"}));
  ASSERT_TRUE(pump_until([&] { return events_->moves() > 0; }));
  pump_for(300ms);
  struct Step {
    int shrink;       // from each side
    float part_width; // of the part that takes clicks, from x 20
    bool pointer_off;
  };
  // The pointer rests at x 500, client x 200 - shrink.
  const std::vector<Step> steps{{30, 300, false}, {60, 240, false}, {90, 180, false},
                                {120, 120, false}, {150, 60, false}, {150, 20, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.shrink) + " " + std::to_string(step.part_width));
    show(solid(300 + step.shrink, 600, static_cast<std::uint32_t>(400 - 2 * step.shrink), 200, 0x20, 0x60, 0x20),
         {{20, 20, step.part_width, 160}});
    if (step.pointer_off) {
      EXPECT_TRUE(pump_until([&] { return events_->has("leave"); }, 10s)) << ::testing::PrintToString(events_->lines());
    } else {
      pump_for(300ms);
      EXPECT_FALSE(events_->has("leave")) << ::testing::PrintToString(events_->lines());
    }
  }
}

TEST_F(DockWindowOnX, PostsFromAnyThreadAndTimersReachTheDockThread) {
  std::thread other([&] { dock_->post(0x8003, 0, 0); });
  other.join();
  dock_->run_on_dock([](DockWindow& w, DockWindowEvents&) { w.set_timer(4, std::chrono::milliseconds(20)); });
  ASSERT_TRUE(pump_until([&] {
    int ticks = 0;
    for (const auto& l : events_->lines()) ticks += l == "timer 4";
    return ticks >= 3;
  }));
  dock_->run_on_dock([](DockWindow& w, DockWindowEvents&) { w.kill_timer(4); });
  const auto count = events_->lines().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  dock_->run_on_dock([](DockWindow&, DockWindowEvents&) {});
  EXPECT_EQ(events_->lines().size(), count);
  EXPECT_EQ(events_->lines().front(), "message 32771 0 0");
}

// On a display, a dock whose logic cannot be built must not be reported as a missing display.
TEST(DockWindowStart, ADockThatCannotBeBuiltSaysSo) {
  if (!testing::desktop_ready()) GTEST_SKIP() << "no Xvfb or GTK";
  const auto started = start_dock_window([](DockWindow&) -> std::unique_ptr<DockWindowEvents> { return nullptr; });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the dock could not be built");
}

}  // namespace
}  // namespace quorvantel::modules::native_dock

namespace quorvantel::modules::native_dock {
namespace {

// The headless runs rely on this: with no display there is no dock, and nothing else fails.
TEST(DockWindowWithoutDisplay, GivesNoDock) {
  if (gdk_display_get_default() != nullptr) GTEST_SKIP() << "GTK already runs on a display in this process";
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const auto started = start_dock_window([](DockWindow&) { return std::make_unique<RecordingEvents>(); });
  EXPECT_EQ(started ? std::string("a dock") : started.error(), "no display");
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
