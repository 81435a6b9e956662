// The Windows shell actions under wine: the command line of the reveal fallback, open
// failures with the system's codes, a clipboard round trip and the recycle fallback.

#include "platform/shell_actions.hpp"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/command_line.hpp"
#include "platform/win32/wide.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::platform {
namespace {

// Puts a program name before each argument, splits the line with the system's own parser and
// expects the original text back at index 1.
TEST(QuoteArgument, CommandLineToArgvWReadsEveryArgumentBack) {
  // Backslashes are literal to the parser unless a quote follows them, so the endings are the hard
  // cases. The argument "trailing space" plus a backslash needs quotes for its space, and then its
  // last backslash must be doubled or it would escape the closing quote. The empty argument must
  // come out as a pair of quotes, or the count would be 1.
  const std::vector<std::wstring> cases = {
      L"plain",
      L"",
      L"with space",
      L"/select,\"C:\\Users\\me\\My File.txt\"",
      L"/select,\"C:\\dir\\\"",
      L"trailing\\",
      L"trailing space\\",
      L"two\\\\\"quotes\\\\",
      L"tab\there",
      L"\"",
      L"\\\\server\\share\\a b",
  };
  for (const auto& arg : cases) {
    const std::wstring line = L"explorer.exe " + win32::quote_argument(arg);
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(argv, nullptr);
    // Stops before argv[1] is read, since with a wrong count that index may hold no string.
    ASSERT_EQ(count, 2) << win32::narrow(line);
    EXPECT_EQ(std::wstring(argv[1]), arg) << win32::narrow(line);
    LocalFree(argv);
  }
}

TEST(Win32ShellActions, OpenFailuresCarryTheSystemsCode) {
  quorvantel::testing::TempDir dir;
  auto& actions = system_shell_actions();
  const auto missing = actions.open_path(dir.path() / "missing.txt");
  ASSERT_FALSE(missing.has_value());
  // 2 is ERROR_FILE_NOT_FOUND; the message carries the code in brackets.
  EXPECT_NE(missing.error().find("(2)"), std::string::npos) << missing.error();
  const auto odd = dir.path() / "file.qvunknownkind";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // opened.
  std::ofstream(odd) << "x";
  const auto unassociated = actions.open_path(odd);
  ASSERT_FALSE(unassociated.has_value());
  EXPECT_FALSE(unassociated.error().empty());
}

// The bracketed results differ from an empty string, which the test below expects as real
// clipboard content.
std::wstring clipboard_text() {
  bool opened = false;  // the system may still hold it a moment after a change
  quorvantel::testing::eventually([&] { return opened = OpenClipboard(nullptr) != FALSE; }, std::chrono::milliseconds(500));
  if (!opened) return L"(not opened)";
  std::wstring out = L"(no text)";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      // Copied while locked. The handle still belongs to the clipboard, so it is unlocked but not
      // freed.
      out = text;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return out;
}

TEST(Win32ShellActions, TextOnTheClipboardComesBack) {
  auto& actions = system_shell_actions();
  ASSERT_TRUE(actions.set_clipboard_text("C:\\staged\\caf\xC3\xA9 1.txt").has_value());
  EXPECT_EQ(clipboard_text(), L"C:\\staged\\caf\u00e9 1.txt");
  ASSERT_TRUE(actions.set_clipboard_text("").has_value());
  EXPECT_EQ(clipboard_text(), L"");
}

TEST(Win32ShellActions, RecycleTakesTheFileAway) {
  quorvantel::testing::TempDir dir;
  const auto file = dir.path() / "recycled.txt";
  std::ofstream(file) << "x";
  const auto recycled = system_shell_actions().recycle(file);
  ASSERT_TRUE(recycled.has_value()) << recycled.error();
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quorvantel::platform
