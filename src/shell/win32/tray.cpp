/*
 * Keeps the notification-area icons and turns what the taskbar reports about them into menu
 * clicks. Adding an icon stores it in icons_, from which it is added again whenever the taskbar
 * restarts. The owner's window procedure passes its messages to handle, which opens the menu; the
 * chosen command is resolved to an item id and given to the clicked callback. A command number is
 * an entry's position in the menu, so building the menu and resolving a choice must count alike.
 */
#include "shell/win32/tray.hpp"

#include <windowsx.h>

#include <algorithm>
#include <iterator>

#include "log/log.hpp"
#include "platform/win32/wide.hpp"
#include "shell/win32/icons.hpp"

namespace quorvantel::shell::win32 {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::tray";

// A literal "&" in a menu label is written "&&" (a single one marks a mnemonic).
std::wstring menu_text(const std::string& label) {
  // Doubling keeps the sign visible: "Save & quit" becomes "Save && quit".
  std::wstring out;
  for (wchar_t c : platform::win32::widen(label)) {
    out += c;
    if (c == L'&') out += L'&';
  }
  return out;
}

}  // namespace

TrayIcons::TrayIcons(HWND owner, Clicked clicked)
    : owner_(owner), clicked_(std::move(clicked)), taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {
  // An elevated process would not hear the message from the (unelevated) shell otherwise.
  ChangeWindowMessageFilterEx(owner_, taskbar_created_, MSGFLT_ALLOW, nullptr);
}

// Each icon leaves the notification area before its HICON is destroyed.
TrayIcons::~TrayIcons() {
  for (auto& icon : icons_) {
    (void)notify(NIM_DELETE, icon);
    if (icon.hicon != nullptr) DestroyIcon(icon.hicon);
  }
}

// Fills in what each message needs. The owner window and uid name the icon; deleting needs no
// more, setting the version adds only the version, and adding or modifying sends the tooltip and
// image too.
bool TrayIcons::notify(DWORD message, const Icon& icon) const {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = icon.uid;
  if (message == NIM_SETVERSION) {
    data.uVersion = NOTIFYICON_VERSION_4;
    return Shell_NotifyIconW(message, &data) != FALSE;
  }
  if (message != NIM_DELETE) {
    // Under version 4 the standard tooltip appears only with NIF_SHOWTIP.
    data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kCallbackMessage;
    const std::wstring tip = platform::win32::widen(icon.spec.tooltip);
    // Longer tips are cut. The zeroed struct supplies the final NUL, which wcsncpy leaves out when
    // the text fills the room it is given.
    wcsncpy(data.szTip, tip.c_str(), std::size(data.szTip) - 1);
    if (icon.hicon != nullptr) {
      data.uFlags |= NIF_ICON;
      data.hIcon = icon.hicon;
    }
  }
  return Shell_NotifyIconW(message, &data) != FALSE;
}

Result<void> TrayIcons::add(const TrayIconSpec& spec) {
  if (owner_ == nullptr) return failure("the tray has no window");
  if (find(std::string_view(spec.id)) != nullptr) return failure("a tray icon " + spec.id + " exists");
  Icon icon;
  icon.spec = spec;
  // Clicks go out through clicked_ with both ids, so the stored copy does not need the handler.
  icon.spec.on_menu_event = nullptr;
  // Numbers start at 1, which leaves 0 free for uid_of to mean no icon.
  icon.uid = next_uid_++;
  if (spec.image) icon.hicon = make_icon(*spec.image, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  // Early at sign-in the taskbar may not run yet: the icon comes with its "TaskbarCreated".
  if (notify(NIM_ADD, icon)) {
    (void)notify(NIM_SETVERSION, icon);
  } else {
    log::warn(kTarget, "tray: the notification area refused the icon ({}); it is added when the taskbar starts",
              GetLastError());
  }
  icons_.push_back(std::move(icon));
  return {};
}

Result<void> TrayIcons::set_image(std::string_view id, const std::optional<Image>& image) {
  auto it = std::find_if(icons_.begin(), icons_.end(), [&](const Icon& i) { return i.spec.id == id; });
  if (it == icons_.end()) return failure("no tray icon " + std::string(id));
  // The new icon is made before the old one is touched, so a failure here leaves everything as it
  // was.
  HICON made = image ? make_icon(*image, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)) : nullptr;
  if (image && made == nullptr) return failure("the tray image could not be made (" + std::to_string(GetLastError()) + ")");
  HICON old = it->hicon;
  it->hicon = made;
  it->spec.image = image;
  const bool shown = notify(NIM_MODIFY, *it);
  // Destroyed only after the taskbar has been given the replacement. If the taskbar refused, the
  // new image is still the one stored.
  if (old != nullptr) DestroyIcon(old);
  if (!shown) return failure("the notification area refused the new image (" + std::to_string(GetLastError()) + ")");
  return {};
}

TrayIcons::Icon* TrayIcons::find(UINT uid) {
  for (auto& icon : icons_)
    if (icon.uid == uid) return &icon;
  return nullptr;
}

const TrayIcons::Icon* TrayIcons::find(std::string_view id) const {
  for (const auto& icon : icons_)
    if (icon.spec.id == id) return &icon;
  return nullptr;
}

UINT TrayIcons::uid_of(std::string_view id) const {
  const Icon* icon = find(id);
  return icon != nullptr ? icon->uid : 0;
}

std::optional<std::string> TrayIcons::item_for_command(std::string_view id, UINT command) const {
  const Icon* icon = find(id);
  // With the entries Open, separator, Quit, command 3 is Quit at index 2. Command 2 is the
  // separator and gives none, as do 0 and 4.
  if (icon == nullptr || command == 0 || command > icon->spec.menu.entries.size()) return std::nullopt;
  const auto* item = std::get_if<MenuItem>(&icon->spec.menu.entries[command - 1]);
  if (item == nullptr || !item->enabled) return std::nullopt;
  return item->id;
}

void TrayIcons::dispatch(UINT uid, UINT command) {
  const Icon* icon = find(uid);
  if (icon == nullptr) return;
  // Copied, since the callback may change icons_ and with it the storage the pointer refers to.
  const std::string tray_id = icon->spec.id;
  if (auto item = item_for_command(tray_id, command); item && clicked_) clicked_(tray_id, *item);
}

void TrayIcons::show_menu(const Icon& icon, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  UINT command = 1;
  for (const auto& entry : icon.spec.menu.entries) {
    if (const auto* item = std::get_if<MenuItem>(&entry)) {
      AppendMenuW(menu, MF_STRING | (item->enabled ? 0 : MF_GRAYED), command, menu_text(item->label).c_str());
    } else {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    }
    // Separators use up a number too, which keeps command equal to the position plus one.
    ++command;
  }
  // Without the foreground the menu would not close when the user clicks elsewhere.
  SetForegroundWindow(owner_);
  const UINT uid = icon.uid;  // the icon list may change while the menu runs
  const auto chosen = static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, x, y, owner_, nullptr));
  // Makes the owner handle a message after the menu closes, which Windows needs for the next menu
  // to behave.
  PostMessageW(owner_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  // TPM_RETURNCMD hands the choice back here instead of sending WM_COMMAND; 0 means the menu was
  // dismissed.
  if (chosen != 0) dispatch(uid, chosen);
}

bool TrayIcons::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // If registering the message failed its number is 0, which would match the WM_NULL that
  // show_menu posts.
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    for (const auto& icon : icons_) {
      // Gone with the old taskbar; NIM_ADD fails only if it survived, which NIM_MODIFY then refreshes.
      if (notify(NIM_ADD, icon) || notify(NIM_MODIFY, icon)) (void)notify(NIM_SETVERSION, icon);
    }
    log::info(kTarget, "tray: the taskbar started again; icons added back");
    return true;
  }
  if (message != kCallbackMessage) return false;
  // Version 4: the event in the low word of lParam, the icon's uID in the high word, the anchor in wParam.
  const UINT event = LOWORD(lparam);
  const UINT uid = HIWORD(lparam);
  Icon* icon = find(uid);
  if (icon == nullptr) return true;
  const bool left = event == NIN_SELECT || event == NIN_KEYSELECT;
  if (event == WM_CONTEXTMENU || (left && icon->spec.menu_on_left_click)) {
    // Read as signed values: a monitor left of or above the primary one has negative coordinates.
    int x = GET_X_LPARAM(wparam);
    int y = GET_Y_LPARAM(wparam);
    // Keyboard selection and an anchor of 0, 0 open the menu at the mouse pointer instead.
    if (event == NIN_KEYSELECT || (x == 0 && y == 0)) {
      POINT p{};
      GetCursorPos(&p);
      x = p.x;
      y = p.y;
    }
    show_menu(*icon, x, y);
  }
  return true;
}

}  // namespace quorvantel::shell::win32
