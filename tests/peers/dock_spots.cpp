// Where a user points on the expanded dock, from the same frame code the program runs:
//   dock_spots ITEMS SLOT_LIMIT SCREEN_WIDTH SCREEN_HEIGHT
// prints one JSON object: for each item tile in row order and for the overflow tile (null when
// there is none) the screen point at its centre and the dock's left, width and bottom with the
// pointer resting there. Tiles magnify near the pointer and the dock is re-placed as it widens,
// so the point is followed until it stays at the centre of its tile. Default settings with
// reduced motion and that slot limit; tile places do not depend on what the items are.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "modules/native_dock/dock_state.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/stash/manager/manager.hpp"
#include "preferences/preferences.hpp"
#include "state/stash_item.hpp"

namespace {

namespace nd = quorvantel::modules::native_dock;
using quorvantel::modules::native_dock::Rect;

class Port final : public nd::DockWindowPort {
 public:
  explicit Port(nd::ScreenSize screen) : screen_(screen) {}
  nd::ScreenSize primary_screen_size() override { return screen_; }
  bool modifier_held(nd::ModifierKey) override { return false; }
  void present(const nd::render::Pixmap& canvas, std::int32_t x, std::int32_t y) override {
    left = x;
    top = y;
    width = static_cast<std::int32_t>(canvas.width());
    height = static_cast<std::int32_t>(canvas.height());
  }
  bool visible() override { return true; }
  void show_no_activate() override {}
  void hide() override {}
  void set_timer(std::uint32_t, std::chrono::milliseconds) override {}
  void kill_timer(std::uint32_t) override {}
  nd::Instant now() override { return nd::Instant{std::chrono::hours(1000)}; }

  std::int32_t left = 0, top = 0, width = 0, height = 0;

 private:
  nd::ScreenSize screen_;
};

struct Frame {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<Rect> rows;
  std::optional<Rect> overflow;
};

struct Dock {
  std::shared_ptr<quorvantel::modules::stash::StashManager> stash;
  std::shared_ptr<quorvantel::state::SharedPreferences> preferences;
  nd::ScreenSize screen;

  // The frame with the pointer at this client x (nd::kPointerOutside: away).
  Frame at(float pointer_x) const {
    Port port(screen);
    nd::DockState s;
    s.stash = stash;
    s.preferences = preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.show_request = std::make_shared<nd::NativeDockHandle::ShowSlot>();
    s.animation.jump_to_shown();
    s.pointer_x = pointer_x;
    nd::present_dock_frame(port, s);
    return {port.left, port.top, port.width, port.height, s.row_rects, s.overflow_tile_rect};
  }
};

// The resting point on the tile `pick` chooses, and the dock around it; none when it has no such tile.
std::optional<nlohmann::json> spot(const Dock& dock, const std::function<std::optional<Rect>(const Frame&)>& pick) {
  Frame f = dock.at(nd::kPointerOutside);
  auto tile = pick(f);
  if (!tile) return std::nullopt;
  float x = static_cast<float>(f.left) + tile->x + tile->w / 2;
  for (int round = 0; round < 20; ++round) {
    // The pointer holds still on the screen while the dock widens and moves under it.
    for (int settle = 0; settle < 20; ++settle) {
      const Frame next = dock.at(x - static_cast<float>(f.left));
      const bool still = next.left == f.left && next.width == f.width;
      f = next;
      if (still) break;
    }
    tile = pick(f);
    if (!tile) return std::nullopt;
    const float centre = static_cast<float>(f.left) + tile->x + tile->w / 2;
    if (std::abs(centre - x) < 1) break;
    x = centre;
  }
  return nlohmann::json{{"x", static_cast<int>(x)},
                        {"y", static_cast<int>(static_cast<float>(f.top) + tile->y + tile->h / 2)},
                        {"left", f.left},
                        {"width", f.width},
                        {"bottom", f.top + f.height}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: dock_spots ITEMS SLOT_LIMIT SCREEN_WIDTH SCREEN_HEIGHT\n");
    return 2;
  }
  const auto count = static_cast<std::size_t>(std::strtoul(argv[1], nullptr, 10));
  auto prefs = quorvantel::preferences::Preferences::defaults();
  prefs.general.stashSlotLimit = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  prefs.general.reducedMotion = true;

  std::vector<quorvantel::state::StashItem> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    items[i].id = "item-" + std::to_string(i);
    items[i].name = items[i].id + ".txt";
  }
  Dock dock{std::make_shared<quorvantel::modules::stash::StashManager>([] { return std::uint64_t{1}; }),
            std::make_shared<quorvantel::state::SharedPreferences>(prefs),
            {static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10)),
             static_cast<std::int32_t>(std::strtol(argv[4], nullptr, 10))}};
  dock.stash->load_items(items, false);

  nlohmann::json out{{"tiles", nlohmann::json::array()}, {"overflow", nullptr}};
  const std::size_t rows = dock.at(nd::kPointerOutside).rows.size();
  for (std::size_t i = 0; i < rows; ++i) {
    if (auto at = spot(dock, [i](const Frame& f) { return i < f.rows.size() ? std::optional(f.rows[i]) : std::nullopt; }))
      out["tiles"].push_back(*at);
  }
  if (auto at = spot(dock, [](const Frame& f) { return f.overflow; })) out["overflow"] = *at;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
