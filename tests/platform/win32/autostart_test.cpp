/*
 * Checks the autostart entry through the registry value it consists of, under the current user's
 * Run key. The functions under test write, read and remove the value, while raw_value and set_raw
 * go to the registry directly, so each side is checked against the other. Registering must write
 * exactly the quoted path, and a query must accept only values that start this program and nothing
 * more.
 */
#include "platform/autostart.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/wide.hpp"
#include "support/autostart_paths.hpp"

namespace quorvantel::platform {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring raw_value(const AutostartEntry& entry) {
  wchar_t value[4096];
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, win32::widen(entry.name).c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes) !=
      ERROR_SUCCESS) {
    return L"<none>";
  }
  return value;
}

void set_raw(const AutostartEntry& entry, const std::wstring& value, DWORD type = REG_SZ) {
  // The registry counts bytes and wants the terminator included: an empty string is stored as (0 +
  // 1) * 2 = 2 bytes.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, win32::widen(entry.name).c_str(), type, value.c_str(),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

TEST(AutostartRunValue, RegisterQueryRewriteUnregister) {
  testing::AutostartSandbox sandbox;
  const auto entry = sandbox.entry("C:\\Program Files\\Quorvantel\\quorvantel.exe");
  ASSERT_TRUE(register_autostart(entry));
  // The quoted path and nothing else, so "C:\Program.exe" can never be what starts.
  EXPECT_EQ(raw_value(entry), L"\"C:\\Program Files\\Quorvantel\\quorvantel.exe\"");
  EXPECT_EQ(autostart_registered(entry), true);

  // A stale value (the installation moved) reads as not registered; registering rewrites it.
  set_raw(entry, L"\"D:\\Old Place\\quorvantel.exe\"");
  EXPECT_EQ(autostart_registered(entry), false);
  ASSERT_TRUE(register_autostart(entry));
  EXPECT_EQ(raw_value(entry), L"\"C:\\Program Files\\Quorvantel\\quorvantel.exe\"");

  ASSERT_TRUE(unregister_autostart(entry));
  EXPECT_EQ(raw_value(entry), L"<none>");
  EXPECT_EQ(autostart_registered(entry), false);
  // Removing an entry that is already gone counts as success.
  EXPECT_TRUE(unregister_autostart(entry));
}

TEST(AutostartRunValue, WhatCountsAsStartingTheProgram) {
  testing::AutostartSandbox sandbox;
  const auto entry = sandbox.entry("C:\\Program Files\\Quorvantel\\quorvantel.exe");
  struct Row {
    std::wstring value;
    DWORD type;
    bool starts;
  };
  // An added argument, a missing closing quote or another file name makes the value foreign, even
  // though it begins with the right path.
  const std::vector<Row> rows = {
      {L"\"C:\\Program Files\\Quorvantel\\quorvantel.exe\"", REG_SZ, true},
      // Paths compare without regard to case; blanks around the command do not count.
      {L"\"c:\\PROGRAM FILES\\quorvantel\\QUORVANTEL.EXE\"", REG_SZ, true},
      {L"  \"C:\\Program Files\\Quorvantel\\quorvantel.exe\" ", REG_SZ, true},
      // Unquoted, the old form: it names the program only when taken whole.
      {L"C:\\Program Files\\Quorvantel\\quorvantel.exe", REG_SZ, true},
      {L"\"C:\\Program Files\\Quorvantel\\quorvantel.exe\" --minimized", REG_SZ, false},
      {L"\"C:\\Program Files\\Quorvantel\\quorvantel.exe", REG_SZ, false},
      {L"\"C:\\Program Files\\Quorvantel\\quorvantel2.exe\"", REG_SZ, false},
      {L"", REG_SZ, false},
  };
  for (const auto& row : rows) {
    set_raw(entry, row.value, row.type);
    EXPECT_EQ(autostart_registered(entry), row.starts) << win32::narrow(row.value);
  }
  // A value of another type is nothing the shell would start.
  const DWORD number = 1;
  // Replaces the string left by the last row under the same name.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, win32::widen(entry.name).c_str(), REG_DWORD, &number, sizeof(number)),
            ERROR_SUCCESS);
  EXPECT_EQ(autostart_registered(entry), false);
}

TEST(AutostartRunValue, PathWithAQuoteIsRefused) {
  testing::AutostartSandbox sandbox;
  const auto entry = sandbox.entry("C:\\a\" b\\quorvantel.exe");
  // A quote inside the path would end the quoted command early, so registration fails before it
  // writes anything.
  auto r = register_autostart(entry);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the program's path holds a quote");
  EXPECT_EQ(raw_value(entry), L"<none>");
}

}  // namespace
}  // namespace quorvantel::platform
