#pragma once
// A tray icon on Linux: our own StatusNotifierItem with its menu over com.canonical.dbusmenu, on
// a session-bus connection of its own. The icon travels as pixels (IconPixmap), so no file is
// written; ItemIsMenu makes hosts open the menu on a left click too. It registers with
// org.kde.StatusNotifierWatcher, and again whenever a watcher appears (a panel restart). Only the
// bus address in the environment is used: without it, or without a watcher, the icon stays
// unseen, logs a warning and nothing fails. Main thread only; everything runs on the GLib loop
// of the thread that made it (no timer, no polling).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/tray.hpp"

namespace quorvantel::shell::linux_gtk {

class StatusNotifierItem {
 public:
  using Clicked = std::function<void(const std::string& item_id)>;
  StatusNotifierItem(const TrayIconSpec& spec, Clicked clicked);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void set_image(const std::optional<Image>& image);
  // The well-known bus name ("org.kde.StatusNotifierItem-PID-N"); empty without a bus.
  const std::string& bus_name() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// IconPixmap's bytes for one picture: ARGB32 in network byte order, straight alpha.
std::string icon_pixmap_bytes(const Image& image);

}  // namespace quorvantel::shell::linux_gtk
