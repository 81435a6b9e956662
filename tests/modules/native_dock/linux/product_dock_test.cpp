// The program itself on a private 1920 x 1080 X server with hide behaviour peek: the pill, its
// expansion, files dropped in by a foreign XDND peer, tiles dragged out to peers that take
// them or not, and clicks beside the body reaching the window below. The dock is found by its
// title; every wait has a generous ceiling and ends as soon as the answer is there.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "fakes/fake_dock_window.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/stash/manager/manager.hpp"
#include "preferences/preferences.hpp"
#include "state/stash_item.hpp"
#include "support/eventually.hpp"
#include "support/linux/desktop_session.hpp"
#include "support/linux/product_run.hpp"
#include "support/linux/x_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel {
namespace {

using namespace std::chrono_literals;
using Seen = std::optional<testing::WindowGeometry>;
using testing::eventually;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The items a stash file lists; none when it reads as nothing.
std::vector<state::StashItem> listed(const std::string& text) {
  auto v = json::parse(text);
  if (!v) return {};
  if (!v->is_object() || !v->contains("payload") || !(*v)["payload"].contains("data")) return {};
  auto items = json::list_from_json_array<state::StashItem>((*v)["payload"]["data"]);
  return items ? *items : std::vector<state::StashItem>{};
}

// The expanded dock of these items on this screen, and the centre of its tile `i`: the same
// code the program runs, over the same records (a preview changes a card's size).
struct Expanded {
  int left = 0, top = 0, width = 0, height = 0;
  int tile_x = 0, tile_y = 0;
};
Expanded expanded_dock(const std::vector<state::StashItem>& listed_items, std::size_t i) {
  auto manager = std::make_shared<modules::stash::StashManager>([] { return std::uint64_t{1}; });
  manager->load_items(listed_items, false);
  fakes::FakeDockWindow fake;
  modules::native_dock::DockState s;
  s.stash = manager;
  s.preferences = std::make_shared<state::SharedPreferences>(preferences::Preferences::defaults());
  s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
  s.show_request = std::make_shared<modules::native_dock::NativeDockHandle::ShowSlot>();
  s.animation.jump_to_shown();
  modules::native_dock::present_dock_frame(fake, s);
  EXPECT_GT(s.row_rects.size(), i);
  EXPECT_TRUE(fake.port.last_frame);
  if (s.row_rects.size() <= i || !fake.port.last_frame) return {};
  const auto& r = s.row_rects[i];
  const int x = fake.port.last_x, y = fake.port.last_y;
  return {x,
          y,
          static_cast<int>(fake.port.last_frame->width()),
          static_cast<int>(fake.port.last_frame->height()),
          x + static_cast<int>(r.x + r.w / 2),
          y + static_cast<int>(r.y + r.h / 2)};
}

class ProductDock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.ok()) GTEST_SKIP() << "no Xvfb";
    auto settings = preferences::Preferences::defaults();
    settings.dropZone.hideBehavior = preferences::HideBehavior::peek;
    settings.general.reducedMotion = true;
    // Shift is also the clutch and the quick-look key: a selection made with it would do more.
    settings.dropZone.multiSelectModifier = preferences::MultiSelectModifier::control;
    program = testing::start_product(x, dir, settings);
    ASSERT_TRUE(program->started());
    display = std::make_unique<testing::DisplayScope>(x.display());
  }

  std::filesystem::path data() const { return dir / "data/com.quorvantel.desktop"; }
  Seen dock() const { return testing::find_window(x.display(), "QuorvantelDock"); }
  // The dock viewable at exactly this place and size within the limit.
  bool dock_at(int left, int top, int width, int height, std::chrono::milliseconds limit = 30s) const {
    const testing::WindowGeometry want{0, true, left, top, width, height};
    auto seen = testing::wait_for_window(
        x.display(), "QuorvantelDock",
        [&](const Seen& w) { return w && w->viewable && w->x == left && w->y == top && w->width == width && w->height == height; },
        limit);
    if (seen) {
      auto got = *seen;
      got.id = 0;
      if (got == want) return true;
    }
    ADD_FAILURE() << "dock " << (seen ? std::to_string(seen->x) + "," + std::to_string(seen->y) + " " +
                                            std::to_string(seen->width) + "x" + std::to_string(seen->height) +
                                            (seen->viewable ? "" : " unmapped")
                                      : "missing");
    return false;
  }
  bool pill() const { return dock_at(884, 962, 152, 58); }
  int stacking(unsigned long window) const {
    const auto order = testing::stacking_order(x.display());
    for (std::size_t i = 0; i < order.size(); ++i)
      if (order[i] == window) return static_cast<int>(i);
    return -1;
  }
  std::string stash_file() const { return read_all(data() / "stash.json"); }
  // The staged copies under quorvantel/<uuid>/ in the data folder.
  std::vector<std::filesystem::path> staged() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& folder : std::filesystem::directory_iterator(data() / "quorvantel", ec))
      for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ec)) out.push_back(entry.path());
    return out;
  }
  // A drag pressed at one point and moved in small steps to another, then held there, nudged as
  // a hand would, until `answered` (at most 30 s); then let go. False when no answer came.
  static bool drag_until(const std::function<bool()>& answered, int from_x, int from_y, int to_x, int to_y) {
    std::vector<std::string> steps{"mousemove", std::to_string(from_x), std::to_string(from_y), "mousedown", "1"};
    for (auto& s : testing::glide(from_x, from_y, to_x, to_y)) steps.push_back(s);
    int nudge = 0;
    const bool ok = testing::xdotool(steps) && eventually(answered, 30s, [&] {
      const int d = ++nudge % 2 == 0 ? 0 : 2;
      testing::xdotool({"mousemove", std::to_string(to_x + d), std::to_string(to_y + d)});
      testing::pump_until(answered, 200ms);
      return true;
    });
    return testing::xdotool({"mouseup", "1"}) && ok;
  }
  // A drag from a foreign source to the dock, let go once the source has the dock's answer that
  // it takes the files.
  static bool drag_from_source(testing::Child& source, int from_x, int from_y, int to_x, int to_y) {
    return drag_until(
        [&] {
          for (const auto& l : source.lines())
            if (l.starts_with("accepted ")) return true;
          return false;
        },
        from_x, from_y, to_x, to_y);
  }
  // A drag from a dock tile to a target peer, let go once the peer has answered the drag over it.
  static bool drag_to_peer(testing::Child& peer, int from_x, int from_y, int to_x, int to_y) {
    return drag_until([&] { return peer.has_line("over"); }, from_x, from_y, to_x, to_y);
  }
  // Drops files on the pill from a foreign peer at the top left.
  void drop_on_pill(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> args{QV_XDND_PEER, "source", "--at", "100", "100", "--uris"};
    for (const auto& p : paths) args.push_back(p.string());
    testing::Child source(args);
    ASSERT_TRUE(source.wait_line("ready"));
    ASSERT_TRUE(drag_from_source(source, 150, 150, 960, 990)) << ::testing::PrintToString(source.lines());
    std::string end;
    ASSERT_TRUE(eventually([&] {
      for (const auto& l : source.lines())
        if (l.starts_with("drag-end ")) end = l;
      return !end.empty();
    })) << ::testing::PrintToString(source.lines());
    last_source_lines = source.lines();
  }

  std::vector<std::string> last_source_lines;
  testing::Xvfb x;
  testing::TempDir dir;
  std::unique_ptr<testing::LineChild> program;
  std::unique_ptr<testing::DisplayScope> display;
};

// Two monitors side by side, the primary one on the right and lower: the pill sits at the foot
// of the primary, where it would on a screen of its own.
TEST(ProductDockMonitors, ThePillLandsOnThePrimaryMonitor) {
  testing::Xvfb x(3840, 1280);
  if (!x.ok()) GTEST_SKIP() << "no Xvfb";
  x.add_monitor("qv-left", 0, 0, 1920, 1080, false);
  x.add_monitor("qv-right", 1920, 200, 1920, 1080, true);
  testing::TempDir dir;
  auto settings = preferences::Preferences::defaults();
  settings.dropZone.hideBehavior = preferences::HideBehavior::peek;
  settings.general.reducedMotion = true;
  auto program = testing::start_product(x, dir, settings);
  ASSERT_TRUE(program->started());
  const auto seen = testing::wait_for_window(
      x.display(), "QuorvantelDock", [](const Seen& w) { return w && w->viewable && w->x == 1920 + 884; }, 30s);
  ASSERT_TRUE(seen);
  EXPECT_EQ((std::pair{seen->x, seen->y}), (std::pair{1920 + 884, 200 + 962}));
}

TEST_F(ProductDock, ThePillExpandsUnderThePointerAboveWindowsMappedAfterIt) {
  ASSERT_TRUE(pill());
  // Beside the pill, over where the expanded dock will be.
  testing::PlainWindow later(x.display(), 700, 850, 150, 100);
  const auto id = dock()->id;
  ASSERT_TRUE(eventually([&] { return stacking(later.id()) > stacking(id); }, 10s));
  ASSERT_TRUE(testing::xdotool({"mousemove", "950", "985", "sleep", "0.1", "mousemove", "960", "990"}));
  ASSERT_TRUE(dock_at(798, 884, 324, 136));
  EXPECT_TRUE(eventually([&] { return stacking(id) > stacking(later.id()); }, 10s));
}

TEST_F(ProductDock, FilesDroppedByAForeignPeerAreMovedIntoTheStaging) {
  ASSERT_TRUE(pill());
  testing::write(dir / "in" / "a.txt", "a");
  testing::write(dir / "in" / "b c.txt", "b");
  testing::write(dir / "in" / "box" / "inner.txt", "i");
  ASSERT_NO_FATAL_FAILURE(drop_on_pill({dir / "in" / "a.txt", dir / "in" / "b c.txt", dir / "in" / "box"}));
  ASSERT_TRUE(eventually([&] {
    const auto text = stash_file();
    return text.find("a.txt") != std::string::npos && text.find("b c.txt") != std::string::npos &&
           text.find("\"box\"") != std::string::npos;
  })) << stash_file() << ::testing::PrintToString(last_source_lines);
  std::vector<std::string> names;
  for (const auto& p : staged()) names.push_back(p.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b c.txt", "box"}));
  // Move mode, the default: the sources are gone, the folder's content went with it.
  EXPECT_FALSE(std::filesystem::exists(dir / "in" / "a.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "in" / "box"));
  for (const auto& p : staged()) {
    if (p.filename() == "box") {
      EXPECT_TRUE(std::filesystem::exists(p / "inner.txt"));
    }
  }
}

TEST_F(ProductDock, ATileLeavesOnlyForAPeerThatTakesIt) {
  ASSERT_TRUE(pill());
  testing::write(dir / "in" / "out.txt", "out");
  ASSERT_NO_FATAL_FAILURE(drop_on_pill({dir / "in" / "out.txt"}));
  // Staged, and with the excerpt that makes its card taller, so the tile stays where it is pressed.
  ASSERT_TRUE(eventually([&] {
    const auto items = listed(stash_file());
    return staged().size() == 1 && items.size() == 1 && items[0].preview;
  })) << stash_file();
  const auto file = staged().front();
  const auto shown = expanded_dock(listed(stash_file()), 0);
  const int tx = shown.tile_x, ty = shown.tile_y;
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepting peer" : "refusing peer");
    testing::Child peer(accept ? std::vector<std::string>{QV_XDND_PEER, "target", "--at", "1400", "300"}
                                : std::vector<std::string>{QV_XDND_PEER, "target", "--refuse", "--at", "1400", "300"});
    ASSERT_TRUE(peer.wait_line("ready"));
    // Onto the pill first, so the dock expands under the pointer; the tile is where it will be
    // pressed only once the dock stands at its full width on its bottom edge (the hover may
    // add to its top).
    ASSERT_TRUE(testing::xdotool({"mousemove", "950", "985", "sleep", "0.1", "mousemove", "960", "990"}));
    ASSERT_TRUE(testing::wait_for_window(
        x.display(), "QuorvantelDock",
        [&](const Seen& w) {
          return w && w->viewable && w->x == shown.left && w->width == shown.width &&
                 w->y + w->height == shown.top + shown.height;
        },
        30s))
        << shown.left << "," << shown.top << " " << shown.width << "x" << shown.height;
    ASSERT_TRUE(testing::xdotool({"mousemove", std::to_string(tx), std::to_string(ty), "sleep", "0.3"}));
    ASSERT_TRUE(drag_to_peer(peer, tx, ty, 1500, 400)) << ::testing::PrintToString(peer.lines());
    if (accept) {
      EXPECT_TRUE(peer.wait_line("drop file://" + file.string(), 30s)) << ::testing::PrintToString(peer.lines());
      EXPECT_TRUE(eventually([&] { return stash_file().find("out.txt") == std::string::npos; })) << stash_file();
    } else {
      // A wrong removal would also leave the accepting peer below nothing to take.
      EXPECT_FALSE(peer.has_line("drop file://" + file.string()));
    }
    ASSERT_TRUE(testing::xdotool({"mousemove", "200", "200"}));
    ASSERT_TRUE(pill());
    if (!accept) {
      EXPECT_NE(stash_file().find("out.txt"), std::string::npos);
      EXPECT_TRUE(std::filesystem::exists(file));
    }
  }
}

// Two tiles chosen with the selection key go out in one drag to a peer that takes them: both
// files reach it, both items leave the stash, and the program goes on to show the pill again.
TEST_F(ProductDock, TwoSelectedTilesLeaveTogetherForAPeerThatTakesThem) {
  ASSERT_TRUE(pill());
  testing::write(dir / "in" / "one.txt", "one");
  testing::write(dir / "in" / "two.txt", "two");
  ASSERT_NO_FATAL_FAILURE(drop_on_pill({dir / "in" / "one.txt", dir / "in" / "two.txt"}));
  ASSERT_TRUE(eventually([&] {
    const auto items = listed(stash_file());
    return staged().size() == 2 && items.size() == 2 && items[0].preview && items[1].preview;
  })) << stash_file();
  const auto items = listed(stash_file());
  std::vector<Expanded> tiles{expanded_dock(items, 0), expanded_dock(items, 1)};
  testing::Child peer({QV_XDND_PEER, "target", "--at", "1400", "300"});
  ASSERT_TRUE(peer.wait_line("ready"));
  ASSERT_TRUE(testing::xdotool({"mousemove", "950", "985", "sleep", "0.1", "mousemove", "960", "990"}));
  ASSERT_TRUE(testing::wait_for_window(
      x.display(), "QuorvantelDock",
      [&](const Seen& w) {
        return w && w->viewable && w->x == tiles[0].left && w->width == tiles[0].width &&
               w->y + w->height == tiles[0].top + tiles[0].height;
      },
      30s));
  // Each click with the selection key is made again until the stash has it.
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const auto tx = std::to_string(tiles[i].tile_x), ty = std::to_string(tiles[i].tile_y);
    const auto selected = [&] {
      const auto now = listed(stash_file());
      return now.size() == 2 && now[i].selected;
    };
    for (int attempt = 0; attempt < 5 && !selected(); ++attempt) {
      ASSERT_TRUE(testing::xdotool({"mousemove", tx, ty, "sleep", "0.3", "keydown", "ctrl", "sleep", "0.2", "click",
                                    "1", "sleep", "0.2", "keyup", "ctrl"}));
      eventually(selected, 10s);
    }
    ASSERT_TRUE(selected()) << "tile " << i << ": " << stash_file();
  }
  const auto tx = tiles[0].tile_x, ty = tiles[0].tile_y;
  ASSERT_TRUE(testing::xdotool({"mousemove", std::to_string(tx), std::to_string(ty), "sleep", "0.3"}));
  ASSERT_TRUE(drag_to_peer(peer, tx, ty, 1500, 400)) << ::testing::PrintToString(peer.lines());
  for (const auto& item : items)
    EXPECT_TRUE(peer.wait_line("drop file://" + *item.stagedPath, 30s)) << ::testing::PrintToString(peer.lines());
  EXPECT_TRUE(eventually([&] {
    const auto text = stash_file();
    return text.find("one.txt") == std::string::npos && text.find("two.txt") == std::string::npos;
  })) << stash_file();
  ASSERT_TRUE(testing::xdotool({"mousemove", "200", "200"}));
  EXPECT_TRUE(pill());
  EXPECT_FALSE(program->exited()) << "the program ended after the drag";
}

TEST_F(ProductDock, AClickBesideTheBodyReachesTheWindowBelow) {
  ASSERT_TRUE(pill());
  // A peer under the expanded dock's left margin; the dock is raised over it on expanding.
  testing::Child peer({QV_XDND_PEER, "target", "--refuse", "--at", "700", "870"});
  ASSERT_TRUE(peer.wait_line("ready"));
  ASSERT_TRUE(testing::xdotool({"mousemove", "950", "985", "sleep", "0.1", "mousemove", "960", "990"}));
  ASSERT_TRUE(dock_at(798, 884, 324, 136));
  // The canvas's top-left corner is shadow, not body.
  ASSERT_TRUE(testing::xdotool({"mousemove", "802", "888", "click", "1"}));
  EXPECT_TRUE(peer.wait_line("press", 30s));
}

}  // namespace
}  // namespace quorvantel
