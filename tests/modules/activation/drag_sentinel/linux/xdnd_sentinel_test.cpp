// The Linux drag sentinel against GTK 3 drags on a private X server, driven by XTEST input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "modules/activation/drag_sentinel/linux/xdnd_sentinel.hpp"
#include "support/eventually.hpp"
#include "support/linux/x_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel {
namespace {

using namespace std::chrono_literals;
using modules::activation::drag_sentinel::XdndSentinel;
using modules::activation::engine::DwellZone;
using testing::eventually;
using ::testing::StartsWith;

// The bottom-centre dwell zone of a 1920 x 1080 screen.
constexpr DwellZone::Rect kZone{700, 960, 1220, 1080};

struct SentinelDrag : ::testing::Test {
  testing::Xvfb x;
  testing::TempDir dir;
  std::unique_ptr<XdndSentinel> sentinel;

  void SetUp() override {
    ASSERT_TRUE(x.ok());
    sentinel = XdndSentinel::start(x.display());
    ASSERT_NE(sentinel, nullptr);
  }

  // Presses on the source at (760, 1010) and drags right in XTEST steps until the source says
  // its drag began, then on to (1000, 1010).
  void drag_from_source(testing::LineChild& source) {
    ASSERT_TRUE(x.xdotool("mousemove 760 1010"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(x.xdotool("mousedown 1"));
    for (int i = 0; i < 24; ++i) {
      ASSERT_TRUE(x.xdotool("mousemove_relative -- 10 0"));
      std::this_thread::sleep_for(30ms);
    }
    ASSERT_TRUE(source.wait_for("drag-begin", 2s));
  }

  // A few more moves inside the zone, so the target under the pointer hears of the drag.
  void hover() {
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(x.xdotool("mousemove_relative -- 3 0"));
      std::this_thread::sleep_for(40ms);
    }
  }
};

struct Offer {
  const char* name;
  bool files;
  bool raise;
  bool flag;             // the sentinel saw a file drag
  const char* result;    // how the source's drag ended
  const char* received;  // what the target under the zone got ("" nothing)
};

class OfferTable : public SentinelDrag, public ::testing::WithParamInterface<Offer> {};

TEST_P(OfferTable, TheFlagFollowsFilesAndARaisedBandRefusesTheDrop) {
  const Offer& offer = GetParam();
  const auto file = dir.file("report.txt");
  // A target covering the whole zone, beneath everything else.
  auto target = testing::start_xdnd_peer(x.display(), {"target", "--at", "640", "900", "--size", "640", "180"});
  ASSERT_TRUE(target.wait_for("ready"));
  auto source = testing::start_xdnd_peer(
      x.display(), offer.files ? std::vector<std::string>{"source", "--uris", file, "--at", "720", "980", "--size",
                                                          "80", "80"}
                               : std::vector<std::string>{"source", "--text", "hello", "--at", "720", "980",
                                                          "--size", "80", "80"});
  ASSERT_TRUE(source.wait_for("ready"));
  if (offer.raise) sentinel->raise(kZone, 0);
  EXPECT_FALSE(sentinel->mapped()) << "mapped before any drag source took the selection";

  drag_from_source(source);
  if (offer.raise) {
    ASSERT_TRUE(eventually([&] { return sentinel->mapped(); }));
  }
  hover();
  if (offer.flag) {
    EXPECT_TRUE(eventually([&] { return sentinel->file_drag_over_edge(); }));
  } else {
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(sentinel->file_drag_over_edge());
  }
  ASSERT_TRUE(x.xdotool("mouseup 1"));
  const auto end = source.wait_for("drag-end");
  ASSERT_TRUE(end);
  EXPECT_THAT(*end, StartsWith(std::string("drag-end ") + offer.result + " "));
  if (*offer.received != '\0') {
    const auto got = target.wait_for(offer.received);
    EXPECT_TRUE(got) << "the target under the zone got nothing";
    if (got && offer.files) {
      EXPECT_NE(got->find("report.txt"), std::string::npos) << *got;
    }
  } else {
    // A drag that crossed it before the band came is no drop; only a drop it takes is offered.
    EXPECT_FALSE(target.wait_for("offer ", 500ms)) << target.lines().back();
  }
  EXPECT_FALSE(sentinel->file_drag_over_edge());
}

INSTANTIATE_TEST_SUITE_P(
    Drags, OfferTable,
    ::testing::Values(Offer{"Files", true, true, true, "no-target", ""},
                      Offer{"Text", false, true, false, "no-target", ""},
                      // With no file-drag trigger the engine never raises the band.
                      Offer{"FilesNotRaised", true, false, false, "success", "drop "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SentinelDrag, APlainClickNeverMapsTheBandAndLoweringGivesTheZoneBack) {
  auto target = testing::start_xdnd_peer(x.display(), {"target", "--at", "640", "900", "--size", "640", "180"});
  ASSERT_TRUE(target.wait_for("ready"));
  sentinel->raise(kZone, 0);
  ASSERT_TRUE(x.xdotool("mousemove 900 1000 click 1"));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(sentinel->mapped());

  // A file drag that the band saw, then lowered (a trigger fired) before the drop: the drop
  // lands on the target beneath and the flag is gone at once.
  auto source = testing::start_xdnd_peer(
      x.display(), {"source", "--uris", dir.file("a.txt"), "--at", "720", "980", "--size", "80", "80"});
  ASSERT_TRUE(source.wait_for("ready"));
  drag_from_source(source);
  hover();
  ASSERT_TRUE(eventually([&] { return sentinel->file_drag_over_edge(); }));
  sentinel->lower();
  EXPECT_FALSE(sentinel->file_drag_over_edge());
  ASSERT_TRUE(eventually([&] { return !sentinel->mapped(); }));
  hover();
  ASSERT_TRUE(x.xdotool("mouseup 1"));
  const auto end = source.wait_for("drag-end");
  ASSERT_TRUE(end);
  EXPECT_THAT(*end, StartsWith("drag-end success 1 "));
  EXPECT_TRUE(target.wait_for("drop "));
}

TEST_F(SentinelDrag, TheBandSitsDirectlyBeneathTheDockAlsoAfterReposition) {
  testing::PlainWindow dock(x.display(), 900, 900, 200, 60);
  auto source = testing::start_xdnd_peer(
      x.display(), {"source", "--uris", dir.file("a.txt"), "--at", "720", "980", "--size", "80", "80"});
  ASSERT_TRUE(source.wait_for("ready"));
  sentinel->raise(kZone, dock.id());
  drag_from_source(source);
  ASSERT_TRUE(eventually([&] { return sentinel->mapped(); }));
  auto beneath = [&] {
    const auto order = testing::stacking_order(x.display());
    const auto at = std::ranges::find(order, dock.id());
    return at != order.begin() && at != order.end() && *(at - 1) == sentinel->window();
  };
  EXPECT_TRUE(eventually(beneath));
  // Another window comes up between them; reposition puts the band back.
  testing::PlainWindow other(x.display(), 0, 0, 10, 10);
  dock.raise();
  EXPECT_FALSE(beneath());
  sentinel->reposition();
  EXPECT_TRUE(eventually(beneath));
  ASSERT_TRUE(x.xdotool("mouseup 1"));
  EXPECT_TRUE(source.wait_for("drag-end"));
}

}  // namespace
}  // namespace quorvantel
