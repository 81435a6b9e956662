/*
 * Connects the dock window to its state and to the free functions that handle clicks, pointer,
 * messages and drops. The constructor fills DockState from the services, makes a port back to the
 * window, installs the hooks and, in peek mode, shows the pill. From then on window events other
 * than hit_test run inside guard, which calls the handler, publishes the shown flag and logs
 * exceptions. Handlers repaint through the present hook, which draws the frame and then updates
 * the window's input region.
 */
#include "modules/native_dock/dock_controller.hpp"

#include "log/log.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/native_dock/clicks.hpp"
#include "modules/native_dock/dock_drop.hpp"
#include "modules/native_dock/dock_messages.hpp"
#include "modules/native_dock/dock_pointer.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/native_dock/thumbnails/thumbnail_cache.hpp"
#include "platform/fonts.hpp"
#include "platform/theme.hpp"

namespace quorvantel::modules::native_dock {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock";

// The dock itself as the stash jobs post to it.
class WindowPort final : public DockPort {
 public:
  explicit WindowPort(DockWindow& window) : window_(&window) {}
  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    window_->post(message, wparam, lparam);
  }

 private:
  DockWindow* window_;
};

// System theme and accent are read at the time of the call, so the palette goes stale until
// rebuild_palette runs again after a theme or preference change.
render::DockPalette palette_from(const preferences::Preferences& p) {
  const auto accent = platform::system_accent_color();
  return render::DockPalette::for_settings(p.general, platform::system_uses_dark_theme(),
                                           render::RgbBytes{accent.red, accent.green, accent.blue});
}

class DockController final : public DockWindowEvents {
 public:
  DockController(DockWindow& window, DockServices services)
      : window_(window),
        sentinel_(std::move(services.sentinel)),
        dock_{window_, state_, {}, services.handle.shown, std::nullopt, nullptr, {}, false} {
    state_.app = services.app;
    state_.stash = services.stash;
    state_.preferences = services.preferences;
    state_.pending_ingest_jobs = services.handle.pending_ingest_jobs;
    state_.show_request = services.handle.show_request;
    state_.font = render::load_dock_font(platform::dock_font_file());
    // Has to come before the first present below, which draws with this palette.
    rebuild_palette();
    // handle_dock_drop gives this copy to the ingest jobs as their dock, so its port must lead to
    // this window.
    auto self = services.handle;
    self.hwnd = window.handle();
    self.port = std::make_shared<WindowPort>(window);
    dock_.self = std::move(self);
    // A finished picture worker wakes the dock through its port.
    thumbnails_ = thumbnails::ThumbnailCache::create();
    // The weak pointer keeps the notifier from extending the port's life; once the port is gone, a
    // finished picture posts nothing.
    thumbnails_->set_notifier([port = std::weak_ptr<DockPort>(dock_.self->port)] {
      if (auto p = port.lock()) p->post(WM_DOCK_REFRESH, 0, 0);
    });
    state_.thumbnails = thumbnails_;
    // The handlers skip an empty hook without a word, so a hook left unset here shows up only as a
    // missing repaint, palette change or event.
    dock_.hooks.present = [this] { present(); };
    dock_.hooks.rebuild_palette = [this] { rebuild_palette(); };
    dock_.hooks.reposition_sentinel = [] { activation::drag_sentinel::reposition(); };
    dock_.hooks.emit = [app = services.app](std::string_view event, std::string json) {
      app.emit(event, std::move(json));
    };
    if (services.watch_theme) {
      theme_ = platform::watch_system_theme([&window] { window.post(WM_DOCK_THEME_CHANGED, 0, 0); });
    }
    // A user who chose peek sees the pill from start-up on, as switching to peek while hidden gives.
    if (state_.preferences->get()->dropZone.hideBehavior == preferences::HideBehavior::peek) {
      state_.peeking = true;
      // Jumping to the end state and drawing before the window appears means the pill comes up
      // complete, without a show animation.
      state_.animation.jump_to_shown();
      present();
      window_.show_no_activate();
    }
    // Stores false while peeking, since publish_shown does not count a peeking pill as shown.
    publish_shown(dock_);
  }

  void on_mouse_move(std::int32_t x, std::int32_t y) override {
    guard([&] { on_dock_mouse_move(dock_, x, y); });
  }
  void on_left_down(std::int32_t x, std::int32_t y) override {
    guard([&] {
      // Level 2 gives the longest wait after the pointer leaves: on_dock_mouse_leave then picks
      // 700 ms instead of 250 or 400.
      state_.interaction_level = 2;
      handle_dock_click(dock_, static_cast<float>(x), static_cast<float>(y));
    });
  }
  void on_left_up(std::int32_t, std::int32_t) override {
    guard([&] { on_dock_left_up(dock_); });
  }
  void on_left_double_click(std::int32_t x, std::int32_t y) override {
    guard([&] {
      on_dock_left_double_click(dock_, x, y);
      handle_dock_double_click(dock_, static_cast<float>(x), static_cast<float>(y));
    });
  }
  void on_right_down(std::int32_t x, std::int32_t y) override {
    guard([&] {
      state_.interaction_level = 2;
      toggle_dock_menu(dock_, static_cast<float>(x), static_cast<float>(y));
    });
  }
  void on_mouse_leave() override {
    guard([&] { on_dock_mouse_leave(dock_); });
  }
  // Only reads the state, so it does without guard and publishes nothing.
  bool hit_test(float x, float y) override { return dock_hit_test(state_, x, y); }
  void on_timer(std::uint32_t id) override {
    guard([&] { on_dock_timer(dock_, id); });
  }
  void on_message(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    // Caught here because on_dock_message has no case for it and would drop it.
    if (message == WM_DOCK_THEME_CHANGED) return on_theme_changed();
    guard([&] { on_dock_message(dock_, message, wparam, lparam); });
  }
  void on_theme_changed() override {
    guard([&] {
      rebuild_palette();
      present();
    });
  }
  void on_files_dropped(std::vector<std::filesystem::path> paths) override {
    guard([&] { handle_dock_drop(dock_, std::move(paths)); });
  }
  void on_drag_finished(DragOutcome outcome) override {
    guard([&] { on_dock_drag_finished(dock_, outcome); });
  }

 private:
  // Nothing may leave a window event: it is logged and the dock goes on.
  template <class F>
  void guard(F&& f) noexcept {
    // publish_shown runs only when the handler returns normally; after an exception the shared
    // flag keeps its old value until a later event publishes again.
    try {
      f();
      publish_shown(dock_);
    } catch (const std::exception& e) {
      log::error(kTarget, "dock: a window event failed: {}", e.what());
    } catch (...) {
      log::error(kTarget, "dock: a window event failed");
    }
  }

  void present() {
    // Drawing comes first, so that the region is built from the rectangles of the frame now on
    // screen. With a body drawn, it covers the same areas that dock_hit_test accepts: the body
    // and, while a menu is open, its entries.
    present_dock_frame(window_, state_);
    std::vector<Rect> parts;
    if (state_.body_rect.w > 0) parts.push_back(state_.body_rect);
    if (state_.open_menu.is_open()) parts.insert(parts.end(), state_.menu_rects.begin(), state_.menu_rects.end());
    window_.set_input_region(parts);
  }

  // Needs non-null preferences, unlike the handlers, which fall back to defaults.
  void rebuild_palette() { state_.palette = palette_from(*state_.preferences->get()); }

  DockWindow& window_;
  std::unique_ptr<activation::drag_sentinel::Keeper> sentinel_;
  std::shared_ptr<thumbnails::ThumbnailCache> thumbnails_;
  // Declaration order matters: dock_ refers to window_ and state_, so both must be initialised
  // before it. theme_ comes last and is therefore destroyed first, before the state its messages
  // act on.
  DockState state_;
  DockContext dock_;
  platform::ThemeSubscription theme_;
};

}  // namespace

std::unique_ptr<DockWindowEvents> make_dock_controller(DockWindow& window, DockServices services) {
  return std::make_unique<DockController>(window, std::move(services));
}

}  // namespace quorvantel::modules::native_dock
