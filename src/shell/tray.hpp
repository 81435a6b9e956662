#pragma once
// Notification-area icons: an id, a tooltip, an optional image and a menu of items and
// separators. A click on an item reaches the icon's handler on the main thread with the item's
// id; by default a left click opens the menu as a right click does. The shell keeps every icon
// it made under its id until the process ends.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/image.hpp"
#include "shell/types.hpp"

namespace quorvantel::shell {

namespace detail {
class Core;
}
class App;

struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;  // none: no keyboard accelerator
  bool operator==(const MenuItem&) const = default;
};
struct MenuSeparator {
  bool operator==(const MenuSeparator&) const = default;
};
using MenuEntry = std::variant<MenuItem, MenuSeparator>;

struct Menu {
  std::vector<MenuEntry> entries;
};

// Fails for an empty id or label, or text holding a NUL.
Result<MenuItem> make_menu_item(std::string id, std::string label, bool enabled = true,
                                std::optional<std::string> accelerator = std::nullopt);
// Fails when two items share an id or the menu has no item.
Result<Menu> make_menu(std::vector<MenuEntry> entries);

struct MenuEvent {
  std::string id;  // the clicked item's
};
using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::optional<Image> image;  // none: the icon is there but shows nothing
  Menu menu;
  MenuEventHandler on_menu_event;
  bool menu_on_left_click = true;
};

// A handle on an icon the shell keeps; copying it is cheap.
class TrayIcon {
 public:
  const std::string& id() const { return id_; }
  // Replaces the icon's image (none: shows nothing). On the main thread the backend's answer is
  // returned; from elsewhere the change is posted there and a failure is logged.
  Result<void> set_image(std::optional<Image> image) const;

 private:
  friend class detail::Core;
  TrayIcon(std::shared_ptr<detail::Core> core, std::string id) : core_(std::move(core)), id_(std::move(id)) {}
  std::shared_ptr<detail::Core> core_;
  std::string id_;
};


// Main thread: shows a tray icon and keeps it under its id. Fails when the id is taken or the
// system refuses the icon.
Result<TrayIcon> create_tray_icon(const App& app, TrayIconSpec spec);
std::optional<TrayIcon> tray_by_id(const App& app, std::string_view id);
// The configuration's icon for windows without one of their own (32 x 32); none when it has none.
std::optional<Image> default_window_icon(const App& app);

}  // namespace quorvantel::shell
