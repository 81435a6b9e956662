#pragma once
// Notification-area icons on Windows (Shell_NotifyIconW, version 4), owned by the backend's
// hidden top-level window: only top-level windows hear "TaskbarCreated", on which every icon is
// added again (the shell lost them when it restarted). A left click, the keyboard and
// WM_CONTEXTMENU open the menu. Main thread only.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/tray.hpp"

namespace quorvantel::shell::win32 {

class TrayIcons {
 public:
  using Clicked = std::function<void(const std::string& tray_id, const std::string& item_id)>;
  static constexpr UINT kCallbackMessage = WM_APP + 0x110;

  TrayIcons(HWND owner, Clicked clicked);
  ~TrayIcons();  // removes every icon from the notification area
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  Result<void> add(const TrayIconSpec& spec);
  Result<void> set_image(std::string_view id, const std::optional<Image>& image);
  // For the owner's window procedure: true when the message was the tray's.
  bool handle(UINT message, WPARAM wparam, LPARAM lparam);

  // The icon's uID in NOTIFYICONDATA; 0 when there is no such icon.
  UINT uid_of(std::string_view id) const;
  // The item a menu command stands for (commands are entry positions from 1).
  std::optional<std::string> item_for_command(std::string_view id, UINT command) const;
  // Runs what choosing `command` from the menu of icon `uid` does.
  void dispatch(UINT uid, UINT command);

 private:
  struct Icon {
    TrayIconSpec spec;  // without its handler
    UINT uid = 0;
    HICON hicon = nullptr;
  };
  Icon* find(UINT uid);
  const Icon* find(std::string_view id) const;
  bool notify(DWORD message, const Icon& icon) const;
  void show_menu(const Icon& icon, int x, int y);

  HWND owner_;
  Clicked clicked_;
  UINT taskbar_created_;
  UINT next_uid_ = 1;
  std::vector<Icon> icons_;
};

}  // namespace quorvantel::shell::win32
