// The engine's view of the X server, over a connection of the engine thread's own.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <mutex>

#include "modules/activation/engine/ports.hpp"
#include "modules/activation/hooks/key_codes.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

// How long one full-screen answer is reused, so that frequent asking does not cost round trips to
// the X server each time.
constexpr auto kFullscreenCache = std::chrono::milliseconds(500);

// Opens its display on first need and tries again on a later call if that failed. Without a
// display, keys and the button read as down, the pointer has no position and no full-screen window
// is reported.
class XEnginePlatform final : public EnginePlatform {
 public:
  ~XEnginePlatform() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  bool fullscreen_app_active() override {
    const auto now = std::chrono::steady_clock::now();
    if (asked_at_ && now - *asked_at_ < kFullscreenCache) return cached_;
    // Stamped before the query and whatever its outcome, so a false from a missing display is also
    // kept for the 500 ms.
    asked_at_ = now;
    cached_ = query_fullscreen();
    return cached_;
  }

  bool key_is_down(const HookKey& key) override {
    const auto code = hooks::evdev_of(key);
    if (!open() || !code) return true;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    // X keycodes are evdev codes plus 8, and the keymap holds one bit per keycode: code 30 becomes
    // 38, which is bit 6 of byte 4. Keycodes from 256 up lie outside the 32 bytes, so they count
    // as unknown and read as down.
    const unsigned keycode = *code + 8;
    return keycode >= 256 || (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
  }

  bool left_button_is_down() override {
    unsigned mask = 0;
    if (!query_pointer(nullptr, nullptr, &mask)) return true;
    return (mask & Button1Mask) != 0;
  }

  std::optional<std::pair<double, double>> pointer_position() override {
    int x = 0, y = 0;
    if (!query_pointer(&x, &y, nullptr)) return std::nullopt;
    return std::pair<double, double>(x, y);
  }

 private:
  bool open() {
    if (display_ == nullptr) display_ = XOpenDisplay(nullptr);
    return display_ != nullptr;
  }

  bool query_pointer(int* x, int* y, unsigned* mask) {
    if (!open()) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned buttons = 0;
    // Fails also when the pointer is on another screen of the display; the outputs are then left
    // untouched.
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &buttons)) return false;
    if (x) *x = rx;
    if (y) *y = ry;
    if (mask) *mask = buttons;
    return true;
  }

  // One window property of 32-bit items.
  std::vector<unsigned long> property(Window window, Atom name, Atom type) {
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, name, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && format == 32) {
      // Xlib hands 32-bit items over as an array of long, even where long has 64 bits, so they
      // must not be read as uint32_t.
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    // Data may be set even when the format did not match, so it is freed on either path.
    if (data != nullptr) XFree(data);
    return values;
  }

  // The active window (as the window manager names it) says it is full screen.
  bool query_fullscreen() {
    if (!open()) return false;
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    const auto windows = property(DefaultRootWindow(display_), active, XA_WINDOW);
    // No window is active when the property is missing or holds 0.
    if (windows.empty() || windows[0] == 0) return false;
    for (unsigned long atom : property(static_cast<Window>(windows[0]), state, XA_ATOM)) {
      if (atom == fullscreen) return true;
    }
    return false;
  }

  Display* display_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> asked_at_;
  bool cached_ = false;
};

}  // namespace

std::shared_ptr<EnginePlatform> make_engine_platform() { return std::make_shared<XEnginePlatform>(); }

}  // namespace quorvantel::modules::activation::engine
