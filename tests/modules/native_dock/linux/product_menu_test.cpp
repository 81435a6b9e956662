// The dock's menus in the program itself, on a private 1920 x 1080 X server: an item menu that
// moves and releases moved-in files, and the dock menu's "Clear All" that only asks. Where to
// point comes from the presenter run over the same items and settings with the pointer where
// the test puts it, since the tiles under the pointer grow and the window follows its width.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "fakes/fake_dock_window.hpp"
#include "modules/augment/staging/testing.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/persistence/persister.hpp"
#include "modules/persistence/store.hpp"
#include "modules/persistence/versioned_payload.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/atomic_file.hpp"
#include "platform/names.hpp"
#include "preferences/preferences.hpp"
#include "support/eventually.hpp"
#include "support/linux/product_run.hpp"
#include "support/linux/x_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel {
namespace {

using namespace std::chrono_literals;
using modules::native_dock::DockState;
using modules::native_dock::MenuEntry;
using modules::native_dock::OpenMenu;
using modules::native_dock::Rect;
using preferences::ContextMenuActionId;
using state::StashItem;
using Items = std::vector<StashItem>;
using testing::eventually;

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> ids_of(const Items& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

// The viewable top-level windows titled `title`.
std::set<unsigned long> viewable_windows(const std::string& display, const std::string& title) {
  std::set<unsigned long> out;
  for (const auto& w : testing::find_windows(display, title))
    if (w.viewable) out.insert(w.id);
  return out;
}

// A screen point to put the pointer on, and the dock window the program shows with it there.
struct Aim {
  int x = 0, y = 0;
  testing::WindowGeometry window;
};

// Where the presenter puts what `pick` chooses from its last frame, with the pointer resting
// on it: the pointer's place changes the tile sizes and so the window, so the point is sought
// until it stays put.
std::optional<Aim> aim(const Items& items, const preferences::Preferences& prefs, OpenMenu menu,
                       const std::function<std::optional<Rect>(const DockState&)>& pick) {
  fakes::FakeDockWindow fake;
  DockState s;
  s.stash = std::make_shared<modules::stash::StashManager>([] { return std::uint64_t{1}; });
  s.stash->load_items(items, false);
  s.preferences = std::make_shared<state::SharedPreferences>(prefs);
  s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
  s.show_request = std::make_shared<modules::native_dock::NativeDockHandle::ShowSlot>();
  s.animation.jump_to_shown();
  s.open_menu = menu;
  std::optional<Aim> last;
  for (int round = 0; round < 40; ++round) {
    if (last) {
      s.pointer_x = static_cast<float>(last->x - last->window.x);
      s.pointer_y = static_cast<float>(last->y - last->window.y);
    }
    modules::native_dock::present_dock_frame(fake, s);
    const auto r = pick(s);
    const auto presents = fake.port.calls_of(fakes::FakeDockPort::Call::Kind::present);
    if (!r || presents.empty()) return std::nullopt;
    const auto& p = presents.back();
    Aim next{p.x + static_cast<int>(r->x + r->w / 2), p.y + static_cast<int>(r->y + r->h / 2),
             {0, true, p.x, p.y, static_cast<int>(p.width), static_cast<int>(p.height)}};
    if (last && last->x == next.x && last->y == next.y && last->window == next.window) return next;
    last = next;
  }
  return std::nullopt;
}

std::function<std::optional<Rect>(const DockState&)> tile(std::size_t i) {
  return [i](const DockState& s) { return i < s.row_rects.size() ? std::optional(s.row_rects[i]) : std::nullopt; };
}

std::function<std::optional<Rect>(const DockState&)> entry(std::string label) {
  return [label = std::move(label)](const DockState& s) -> std::optional<Rect> {
    for (std::size_t i = 0; i < s.menu_entries.size() && i < s.menu_rects.size(); ++i)
      if (s.menu_entries[i].label == label) return s.menu_rects[i];
    return std::nullopt;
  };
}

std::function<std::optional<Rect>(const DockState&)> menu_button() {
  return [](const DockState& s) { return s.menu_button_rect.w > 0 ? std::optional(s.menu_button_rect) : std::nullopt; };
}

class ProductMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x.ok()) GTEST_SKIP() << "no Xvfb";
    settings.dropZone.hideBehavior = preferences::HideBehavior::peek;
    settings.general.reducedMotion = true;
    settings.contextMenu.actions = {ContextMenuActionId::moveRight, ContextMenuActionId::release};
    settings.contextMenu.showMore = false;
    // Three files moved in by the stash's own code into the program's staging folder, saved
    // as the program saves its stash.
    modules::augment::staging::testing::override_staging_root(data() / "quorvantel");
    modules::stash::StashManager manager;
    for (const auto& [name, text] : kFiles) {
      testing::write(origin(name), text);
      ASSERT_TRUE(manager.add_path(platform::path_to_utf8(origin(name)), preferences::DragInMode::move));
      ASSERT_FALSE(std::filesystem::exists(origin(name)));
    }
    auto store = modules::persistence::Store::open_for_write(platform::path_to_utf8(data()),
                                                             modules::persistence::kStashFile);
    ASSERT_TRUE(store);
    auto value = modules::persistence::VersionedPayload::to_json_value(modules::persistence::kSchemaVersion,
                                                                       *manager.snapshot());
    ASSERT_TRUE(value);
    store->set(modules::persistence::kPayloadKey, std::move(*value));
    ASSERT_TRUE(store->save(platform::write_file_atomically));
    program = testing::start_product(x, dir, settings);
    ASSERT_TRUE(program->started());
    // The settings window shows at its first paint, which a loaded machine may put after the
    // dock is raised over it; without a window manager it would then lie over the menus.
    ASSERT_TRUE(eventually([&] { return !viewable_windows(x.display(), "Quorvantel").empty(); }, 60s))
        << "the settings window never showed";
  }

  static constexpr std::array<std::pair<const char*, const char*>, 3> kFiles{
      {{"one.txt", "first file"}, {"two.txt", "second file"}, {"three.txt", "third file"}}};

  std::filesystem::path data() const { return dir / "data/com.quorvantel.desktop"; }
  std::filesystem::path origin(const std::string& name) const { return dir / "home/papers" / name; }
  // Read only: the start-up loader would also sweep away a save the program has under way.
  Items stash() const {
    namespace p = modules::persistence;
    const auto store = p::Store::read(platform::path_to_utf8(data()), p::kStashFile);
    const json::Value* payload = store ? store->get(p::kPayloadKey) : nullptr;
    if (payload == nullptr) return {};
    const auto envelope = p::VersionedPayload::from_json_value(*payload);
    if (!envelope) return {};
    return json::from_json_value<Items>(envelope->data).value_or(Items{});
  }

  // The dock at the aim's place and width, bottom edge fixed (a hover card only grows it upward).
  bool dock_matches(const testing::WindowGeometry& want, std::chrono::milliseconds limit) const {
    const auto seen = testing::wait_for_window(
        x.display(), "QuorvantelDock",
        [&](const std::optional<testing::WindowGeometry>& w) {
          return w && w->viewable && w->x == want.x && w->width == want.width &&
                 w->y + w->height == want.y + want.height;
        },
        limit);
    return seen && seen->viewable && seen->x == want.x && seen->width == want.width &&
           seen->y + seen->height == want.y + want.height;
  }

  // The pointer on the aim with the dock laid out for it there. The window moves under a
  // resting pointer without a motion event, so the pointer is nudged until the program sees
  // it where the presenter was asked about.
  void point_at(const Aim& a) {
    int attempt = 0;
    const bool settled = eventually(
        [&] {
          x.move_to(a.x + (attempt++ % 2 == 0 ? -1 : 1), a.y);
          x.move_to(a.x, a.y);
          return dock_matches(a.window, 2s);
        },
        60s);
    if (settled) return;
    const auto seen = testing::find_window(x.display(), "QuorvantelDock");
    FAIL() << "the dock never settled at " << a.window.x << "," << a.window.y << " " << a.window.width << "x"
           << a.window.height << " for the pointer at " << a.x << "," << a.y << "; it is at "
           << (seen ? std::to_string(seen->x) + "," + std::to_string(seen->y) + " " + std::to_string(seen->width) +
                          "x" + std::to_string(seen->height)
                    : std::string("nowhere"));
  }

  // Away from the dock until it is the pill again, then onto the pill and over tile 0.
  void expand_over_first_tile(const Items& items) {
    // A window that shrank away from the pointer saw no leave: the pointer crosses it once more.
    const bool pill = eventually(
        [&] {
          if (const auto d = testing::find_window(x.display(), "QuorvantelDock"); d && d->viewable)
            x.move_to(d->x + d->width / 2, d->y + d->height - 40);
          x.move_to(200, 200);
          return dock_matches({0, true, 884, 962, 152, 58}, 5s);
        },
        60s);
    ASSERT_TRUE(pill) << "no pill";
    // The first motion over the pill only asks the dock to show; a busy program may take the
    // next one before it has, so the pointer stays over the pill until the dock has grown.
    ASSERT_TRUE(eventually([&] {
      x.move_to(950, 985);
      x.move_to(960, 990);
      const auto d = testing::find_window(x.display(), "QuorvantelDock");
      return d && d->viewable && d->height > 58;
    })) << "the pill never expanded";
    const auto first = aim(items, settings, OpenMenu::none(), tile(0));
    ASSERT_TRUE(first);
    ASSERT_NO_FATAL_FAILURE(point_at(*first));
    // The settings window lies over the place the menus open at.
    const auto d = testing::find_window(x.display(), "QuorvantelDock");
    ASSERT_TRUE(d && x.xdotool("windowraise " + std::to_string(d->id)));
  }

  // The settings window raises itself once more when it takes the focus after its first paint,
  // which a loaded machine may put after any earlier raise of the dock: the dock is raised
  // right before each click.
  void click(unsigned button) {
    if (const auto d = testing::find_window(x.display(), "QuorvantelDock"); d && d->viewable) {
      ASSERT_TRUE(x.xdotool("windowraise " + std::to_string(d->id)));
    }
    x.button(button, true);
    x.button(button, false);
  }

  // Right-click on tile 0, then a click on the entry labelled `label` of its menu.
  void run_on_first_tile(const std::string& label) {
    const Items items = stash();
    ASSERT_NO_FATAL_FAILURE(expand_over_first_tile(items));
    click(3);
    const auto at = aim(items, settings, OpenMenu::item(0), entry(label));
    ASSERT_TRUE(at) << label << " is not in the first tile's menu";
    ASSERT_NO_FATAL_FAILURE(point_at(*at));
    click(1);
  }

  testing::Xvfb x;
  testing::TempDir dir;
  preferences::Preferences settings = preferences::Preferences::defaults();
  std::unique_ptr<testing::LineChild> program;
};

TEST_F(ProductMenu, MoveRightReleaseAndAnUnansweredClearAll) {
  const Items before = stash();
  ASSERT_EQ(before.size(), 3u);
  const auto ids = ids_of(before);

  ASSERT_NO_FATAL_FAILURE(run_on_first_tile("Move right"));
  const std::vector<std::string> swapped{ids[1], ids[0], ids[2]};
  ASSERT_TRUE(eventually([&] { return ids_of(stash()) == swapped; })) << ::testing::PrintToString(ids_of(stash()))
                                                                   << contents(dir / "state/com.quorvantel.desktop/logs/quorvantel.log");

  // The first tile now holds the second file.
  ASSERT_NO_FATAL_FAILURE(run_on_first_tile("Release"));
  ASSERT_TRUE(eventually([&] { return ids_of(stash()) == std::vector<std::string>{ids[0], ids[2]}; }))
      << ::testing::PrintToString(ids_of(stash()));
  EXPECT_TRUE(eventually([&] { return contents(origin("two.txt")) == "second file"; }));
  EXPECT_FALSE(std::filesystem::exists(origin("one.txt")));

  // The dock menu from its button; "Clear All" only asks.
  const Items left = stash();
  ASSERT_NO_FATAL_FAILURE(expand_over_first_tile(left));
  const auto button = aim(left, settings, OpenMenu::none(), menu_button());
  ASSERT_TRUE(button);
  ASSERT_NO_FATAL_FAILURE(point_at(*button));
  click(1);
  const auto clear = aim(left, settings, OpenMenu::dock(), entry("Clear All"));
  ASSERT_TRUE(clear);
  ASSERT_NO_FATAL_FAILURE(point_at(*clear));
  const auto earlier = viewable_windows(x.display(), "Quorvantel");
  click(1);
  ASSERT_TRUE(eventually([&] {
    for (const auto w : viewable_windows(x.display(), "Quorvantel"))
      if (!earlier.contains(w)) return true;
    return false;
  })) << "no question was shown";
  // Nothing is to happen while the question stands: give a wrong clear its chance.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(ids_of(stash()), (std::vector<std::string>{ids[0], ids[2]}));
  for (const auto& item : stash()) EXPECT_TRUE(std::filesystem::exists(platform::path_from_utf8(*item.stagedPath)));
}

}  // namespace
}  // namespace quorvantel
