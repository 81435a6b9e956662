/*
 * Checks the accent colour and dark mode queries against real registry values of the current user.
 * Each test writes or removes a value, asks the query again and deletes the value at the end, so
 * the queries have to read the registry anew each time.
 */
#include "platform/theme.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

namespace quorvantel::platform {
namespace {

constexpr const wchar_t* kDwm = L"Software\\Microsoft\\Windows\\DWM";
constexpr const wchar_t* kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void set_dword(const wchar_t* key, const wchar_t* name, DWORD value) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
}
void remove_value(const wchar_t* key, const wchar_t* name) { (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name); }

TEST(SystemThemeRegistry, AccentFromColorizationColor) {
  // The bytes are alpha C4, red 00, green 78 and blue D7, which gives 0, 120, 215 with the alpha
  // dropped.
  set_dword(kDwm, L"ColorizationColor", 0xC40078D7);
  EXPECT_EQ(system_accent_color(), (AccentColor{0, 120, 215}));
  remove_value(kDwm, L"ColorizationColor");
  EXPECT_EQ(system_accent_color(), kFallbackAccent);
}

TEST(SystemThemeRegistry, AppsUseLightTheme) {
  struct Case {
    std::optional<DWORD> value;
    bool dark;
  };
  // Any non-zero number means light, hence the 7; an absent value counts as dark, like 0.
  const Case cases[] = {{0, true}, {1, false}, {7, false}, {std::nullopt, true}};
  for (const Case& c : cases) {
    if (c.value) {
      set_dword(kPersonalize, L"AppsUseLightTheme", *c.value);
    } else {
      remove_value(kPersonalize, L"AppsUseLightTheme");
    }
    // 99 marks the absent value in a failure message.
    EXPECT_EQ(system_uses_dark_theme(), c.dark) << c.value.value_or(99);
  }
  remove_value(kPersonalize, L"AppsUseLightTheme");
}

}  // namespace
}  // namespace quorvantel::platform
