/*
 * Checks menu items and menus, and carries tray, window icon and window handle requests from the
 * public functions through the core to the desktop backend. The core keeps each tray icon's menu
 * handler by id, under its mutex; the backend reports a click with the item's id, and the core
 * looks the handler up and runs it. Image changes from another thread are posted to the main
 * thread, while making a tray icon or reading a native handle is refused there.
 */
#include "shell/tray.hpp"

#include <fmt/format.h>

#include <set>

#include "log/log.hpp"
#include "shell/core.hpp"
#include "shell/native_window.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell";

// A NUL inside the text would cut it short wherever it is read as a C string.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

Result<MenuItem> make_menu_item(std::string id, std::string label, bool enabled, std::optional<std::string> accelerator) {
  if (id.empty()) return failure("a menu item needs an id");
  if (label.empty()) return failure(fmt::format("menu item {} needs a label", id));
  if (has_nul(id) || has_nul(label) || (accelerator && has_nul(*accelerator)))
    return failure(fmt::format("menu item {} holds a NUL character", id));
  return MenuItem{std::move(id), std::move(label), enabled, std::move(accelerator)};
}

Result<Menu> make_menu(std::vector<MenuEntry> entries) {
  // Holds views into the entries' own strings, so nothing may be moved out of `entries` before the
  // checks are done.
  std::set<std::string_view> ids;
  for (const auto& entry : entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry)) {
      if (!ids.insert(item->id).second) return failure(fmt::format("two menu items have the id {}", item->id));
    }
  }
  // Only menu items are counted, so a menu made up of other entries alone is refused like an empty
  // one.
  if (ids.empty()) return failure("a menu needs an item");
  return Menu{std::move(entries)};
}

Result<void> TrayIcon::set_image(std::optional<Image> image) const { return core_->set_tray_image(id_, std::move(image)); }

Result<TrayIcon> create_tray_icon(const App& app, TrayIconSpec spec) {
  return detail::Core::of(app).create_tray_icon(std::move(spec));
}
std::optional<TrayIcon> tray_by_id(const App& app, std::string_view id) { return detail::Core::of(app).tray_by_id(id); }
std::optional<Image> default_window_icon(const App& app) { return detail::Core::of(app).default_window_icon(); }

Result<void> set_window_icon(const Window& window, Image image) {
  return detail::Core::of(window).set_window_icon(window.label(), std::move(image));
}
Result<void*> native_handle(const Window& window) { return detail::Core::of(window).native_handle(window.label()); }

namespace detail {

Result<TrayIcon> Core::create_tray_icon(TrayIconSpec spec) {
  if (!on_main_thread()) return failure("tray icons are made on the main thread");
  if (spec.id.empty()) return failure("a tray icon needs an id");
  {
    // The lock covers just the lookup and is free again during the backend call. The main-thread
    // rule above keeps two threads from both passing this test with one id.
    std::lock_guard lock(mutex_);
    if (trays_.contains(spec.id)) return failure(fmt::format("a tray icon with the id {} exists", spec.id));
  }
  DesktopBackend* desktop = this->desktop();
  if (desktop == nullptr) return failure("this backend has no tray");
  // The backend keeps this callback, so it holds the core weakly; a click after the core has gone
  // does nothing.
  auto clicked = [weak = weak_from_this(), id = spec.id](const std::string& item) {
    if (auto self = weak.lock()) self->tray_menu_event(id, item);
  };
  if (auto made = desktop->create_tray(spec, std::move(clicked)); !made) return std::unexpected(made.error());
  std::lock_guard lock(mutex_);
  // Recorded only once the backend has made the icon, so a failed attempt leaves the id free for
  // another try.
  trays_.emplace(spec.id, std::move(spec.on_menu_event));
  return TrayIcon(shared_from_this(), spec.id);
}

std::optional<TrayIcon> Core::tray_by_id(std::string_view id) {
  std::lock_guard lock(mutex_);
  if (!trays_.contains(id)) return std::nullopt;
  return TrayIcon(shared_from_this(), std::string(id));
}

// On the main thread the result is the backend's own. From another thread, success means only that
// the change was queued, and a later failure goes to the log.
Result<void> Core::set_tray_image(const std::string& id, std::optional<Image> image) {
  if (desktop() == nullptr) return failure("this backend has no tray");
  if (on_main_thread()) return desktop()->set_tray_image(id, image);
  post([self = shared_from_this(), id, image = std::move(image)] {
    if (auto r = self->desktop()->set_tray_image(id, image); !r)
      log::warn(kTarget, "shell: the image of tray icon {} could not be set: {}", id, r.error());
  });
  return {};
}

void Core::tray_menu_event(const std::string& tray_id, const std::string& item_id) {
  MenuEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = trays_.find(tray_id);
    if (it == trays_.end()) return;
    // Copied so that it runs without the lock: a menu handler may call tray_by_id, which takes the
    // same mutex.
    handler = it->second;
  }
  if (!handler) return;
  App handle = app();
  const MenuEvent event{item_id};
  // An exception from the app's handler ends here in the log instead of passing into the backend
  // code that reported the click.
  try {
    handler(handle, event);
  } catch (const std::exception& e) {
    log::error(kTarget, "shell: the menu handler of tray icon {} threw: {}", tray_id, e.what());
  } catch (...) {
    log::error(kTarget, "shell: the menu handler of tray icon {} threw", tray_id);
  }
}

// The label is checked first, so an unknown window is an error even with no desktop. As with tray
// images, success from another thread means only that the change was queued.
Result<void> Core::set_window_icon(std::string_view label, Image image) {
  if (!has_window(label)) return failure(fmt::format("window {} not found", label));
  if (desktop() == nullptr) return {};  // nothing to show it on
  if (on_main_thread()) return desktop()->set_window_icon(label, image);
  // The label is copied into a string, since the text behind the view may be gone by the time the
  // posted job runs.
  post([self = shared_from_this(), label = std::string(label), image = std::move(image)] {
    if (auto r = self->desktop()->set_window_icon(label, image); !r)
      log::warn(kTarget, "shell: the icon of window {} could not be set: {}", label, r.error());
  });
  return {};
}

Result<void*> Core::native_handle(std::string_view label) {
  if (!has_window(label)) return failure(fmt::format("window {} not found", label));
  if (!on_main_thread()) return failure("native window handles are read on the main thread");
  if (desktop() == nullptr) return failure(fmt::format("window {} has no native window", label));
  return desktop()->native_handle(label);
}

std::optional<Image> Core::default_window_icon() const {
  // Pixels that cannot be read as a 32 by 32 image count as having no default icon; the error text
  // is dropped.
  auto icon = Image::from_rgba(32, 32, config_.web.default_icon);
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

}  // namespace detail
}  // namespace quorvantel::shell
