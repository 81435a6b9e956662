#pragma once
// What a backend offers beyond windows and events: the system's handles and icons of windows,
// and notification-area icons. A backend that has these implements this beside `Backend`; the
// shell finds it there. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/image.hpp"
#include "shell/tray.hpp"
#include "shell/types.hpp"

namespace quorvantel::shell {

class DesktopBackend {
 public:
  virtual ~DesktopBackend() = default;
  // The window's icon, handed over in the sizes the system uses.
  virtual Result<void> set_window_icon(std::string_view label, const Image& image) = 0;
  // The system's own handle of the window (HWND, GtkWindow*).
  virtual Result<void*> native_handle(std::string_view label) = 0;
  // Shows a notification-area icon; `clicked` gets the id of each menu item chosen, on the main thread.
  using TrayClicked = std::function<void(const std::string& item_id)>;
  virtual Result<void> create_tray(const TrayIconSpec& spec, TrayClicked clicked) = 0;
  virtual Result<void> set_tray_image(std::string_view id, const std::optional<Image>& image) = 0;
};

}  // namespace quorvantel::shell
