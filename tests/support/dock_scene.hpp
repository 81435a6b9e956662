#pragma once
// A dock for tests and benchmarks: the dock's state with a real stash and preferences, the
// fake window port with its clock, DejaVu Sans, and the show / frame / tick steps the window
// code takes (the window itself is not involved).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_dock_port.hpp"
#include "modules/native_dock/dock_state.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/stash/manager/manager.hpp"
#include "state/shared_preferences.hpp"
#include "support/fonts.hpp"

namespace quorvantel::testing {

namespace nd = modules::native_dock;

inline const nd::render::FontFace& dejavu_sans() {
  static const nd::render::FontFace face = *nd::render::FontFace::load(dejavu_font("DejaVuSans.ttf"));
  return face;
}

inline nd::render::DockPalette test_palette(bool dark) {
  return nd::render::DockPalette::build(dark ? preferences::ThemeMode::dark : preferences::ThemeMode::light, false,
                                        {10, 132, 255}, 0.94f, std::nullopt, 0.18f);
}

// Reduced motion on unless said otherwise; light theme.
inline preferences::Preferences scene_preferences(bool reduced_motion = true) {
  auto p = preferences::Preferences::defaults();
  p.general.reducedMotion = reduced_motion;
  p.general.theme = preferences::ThemeMode::light;
  return p;
}

inline state::StashItem stash_item(std::string id, std::string name, state::StashItemKind kind = state::StashItemKind::file) {
  state::StashItem item;
  item.id = std::move(id);
  item.name = std::move(name);
  item.kind = kind;
  item.sizeBytes = 1536;
  return item;
}

// n text files with the ids id0, id1, ...
inline std::vector<state::StashItem> numbered_items(std::size_t n) {
  std::vector<state::StashItem> items;
  for (std::size_t i = 0; i < n; ++i) items.push_back(stash_item("id" + std::to_string(i), "f" + std::to_string(i) + ".txt"));
  return items;
}

struct DockScene {
  fakes::FakeDockPort port;
  nd::DockState state;

  explicit DockScene(preferences::Preferences prefs = scene_preferences(), bool dark = false) {
    state.stash = std::make_shared<modules::stash::StashManager>();
    state.preferences = std::make_shared<state::SharedPreferences>(std::move(prefs));
    state.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    state.show_request = std::make_shared<nd::NativeDockHandle::ShowSlot>();
    state.thumbnails = std::make_shared<nd::render::NoThumbnails>();
    state.palette = test_palette(dark);
    state.font = dejavu_sans();
  }

  bool reduced() const { return state.preferences->get()->general.reducedMotion; }

  void set_items(std::vector<state::StashItem> items) { state.stash->load_items(std::move(items), false); }
  void set_preferences(preferences::Preferences p) { state.preferences->replace(std::move(p)); }

  // What the window does on a show: the animation (and its flash), a frame, the window shown.
  void show() {
    state.peeking = false;
    state.pinned = true;
    if (!reduced()) state.animation.flash_started_at = port.now();
    state.animation.show(port.now(), reduced());
    nd::sync_timers(port, state);
    frame();
    port.show_no_activate();
  }
  void hide() {
    if (state.animation.hide(port.now(), reduced()).count() != 0) {
      nd::sync_timers(port, state);
      frame();
    } else {
      nd::kill_timers(port, state);
      port.hide();
    }
  }
  void frame() { nd::present_dock_frame(port, state); }
  // A frame timer tick `ms` later.
  void tick(std::chrono::milliseconds ms = std::chrono::milliseconds(33)) {
    port.advance(ms);
    ++state.frame_counter;
    nd::sync_timers(port, state);
    frame();
  }
  void point_at(float x, float y) {
    state.pointer_x = x;
    state.pointer_y = y;
  }
  // Ticks while the frame timer runs, at most `limit` of clock time; the time it took.
  std::chrono::milliseconds settle(std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    std::chrono::milliseconds spent{0};
    while (port.timer_armed(nd::FRAME_TIMER) && spent < limit) {
      tick();
      spent += std::chrono::milliseconds(33);
    }
    return spent;
  }
};

}  // namespace quorvantel::testing
