/*
 * Reads the accent colour and the dark-mode choice from the current user's registry settings at
 * each call, and falls back to a fixed answer when a value cannot be read. The subscription is
 * empty here: watch_system_theme drops its callback and starts nothing.
 */
#include "platform/theme.hpp"

#include <windows.h>

namespace quorvantel::platform {
namespace {

bool read_dword(const wchar_t* key, const wchar_t* value, DWORD& out) {
  DWORD size = sizeof(out);
  return RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &out, &size) == ERROR_SUCCESS;
}

}  // namespace

// A stored 0xC40078D7 gives 0x00, 0x78 and 0xD7, as each cast keeps only the low eight bits.
AccentColor system_accent_color() {
  DWORD value = 0;
  if (!read_dword(L"Software\\Microsoft\\Windows\\DWM", L"ColorizationColor", value)) return kFallbackAccent;
  // 0xAARRGGBB; the alpha byte is dropped.
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

// The setting names the light theme, so 0 means dark. An unreadable value also counts as dark.
bool system_uses_dark_theme() {
  DWORD light = 1;
  if (!read_dword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme", light)) {
    return true;
  }
  return light == 0;
}

// The dock window hears WM_SETTINGCHANGE "ImmersiveColorSet" itself; nothing to watch here.
struct ThemeSubscription::State {};

ThemeSubscription watch_system_theme(std::function<void()>) { return {}; }

// Calling this again does no harm, and the destructor relies on that.
void ThemeSubscription::stop() { state_.reset(); }

ThemeSubscription& ThemeSubscription::operator=(ThemeSubscription&& other) noexcept {
  state_ = std::move(other.state_);
  return *this;
}

ThemeSubscription::~ThemeSubscription() { stop(); }

}  // namespace quorvantel::platform
