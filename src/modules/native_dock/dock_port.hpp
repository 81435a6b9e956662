#pragma once
// What the dock's frame presenter needs of its window, on either target: the screen it is
// placed on, the modifier keys, the copy of a finished frame onto the screen, visibility,
// the dock timers and the clock. The window code implements it (a layered window on Windows,
// the frame handed to the window host on Linux); tests use a fake that records every call.
// Called on the dock thread only.

#include <chrono>
#include <cstdint>

#include "modules/native_dock/dock_time.hpp"
#include "modules/native_dock/render/raster.hpp"

namespace quorvantel::modules::native_dock {

// The dock timers, by their window timer ids.
enum class DockTimer : std::uint32_t { frame = 1, tooltip = 2, autohide = 4 };
inline constexpr std::uint32_t FRAME_TIMER = 1;
inline constexpr std::uint32_t TOOLTIP_TIMER = 2;
inline constexpr std::uint32_t AUTOHIDE_TIMER = 4;
inline constexpr std::chrono::milliseconds kFramePeriod{33};
inline constexpr std::chrono::milliseconds kTooltipPeriod{16};
inline constexpr std::chrono::milliseconds kAutohidePeriod{100};

// The primary display's full size in physical pixels (not its work area), and where its
// top-left corner lies on the desktop (on Windows always 0, 0; on Linux wherever the primary
// monitor is).
struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  bool operator==(const ScreenSize&) const = default;
};

// `super` is either Windows (Super) key, left or right.
enum class ModifierKey : std::uint8_t { shift, control, alt, super };

class DockWindowPort {
 public:
  virtual ~DockWindowPort() = default;

  virtual ScreenSize primary_screen_size() = 0;
  // Held right now (not a queued state).
  virtual bool modifier_held(ModifierKey key) = 0;

  // Shows `canvas` (premultiplied, cairo byte order) as the whole window, its top-left at the
  // screen point (x, y); the window takes the canvas size. The canvas is only read during the
  // call. A failure leaves the previous contents and is not reported.
  virtual void present(const render::Pixmap& canvas, std::int32_t x, std::int32_t y) = 0;

  virtual bool visible() = 0;
  // Shows the window without activating it or taking focus.
  virtual void show_no_activate() = 0;
  virtual void hide() = 0;

  // Arms (or re-arms) the window timer `id` with that period; kill_timer stops it.
  virtual void set_timer(std::uint32_t id, std::chrono::milliseconds period) = 0;
  virtual void kill_timer(std::uint32_t id) = 0;

  virtual Instant now() = 0;
};

}  // namespace quorvantel::modules::native_dock
