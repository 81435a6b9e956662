// The dock's question on Windows: a message box, answered by a test thread that finds it by
// its caption and presses OK or Cancel.

#include <gtest/gtest.h>
// After gtest.
#include <windows.h>

#include <atomic>
#include <thread>

#include "modules/native_dock/confirm_dialog.hpp"
#include "platform/win32/wide.hpp"
#include "support/eventually.hpp"

namespace quorvantel::modules::native_dock {
namespace {

TEST(MessageBoxConfirm, BothAnswers) {
  const std::string question = "Move \"a.txt\" to the Recycle Bin?\r\n\r\nThe original at C:\\a.txt goes.";
  for (const int button : {IDOK, IDCANCEL}) {
    std::atomic<bool> found{false};
    std::wstring seen;
    std::thread answerer([&] {
      HWND box = nullptr;
      if (!testing::eventually([&] { return (box = FindWindowW(L"#32770", L"Quorvantel")) != nullptr; })) return;
      wchar_t text[512] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 512);
      seen = text;
      found = true;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    bool answered = false, answer = false;
    make_confirm_dialog(0)->ask(question, [&](bool ok) {
      answered = true;
      answer = ok;
    });
    answerer.join();
    ASSERT_TRUE(found);
    EXPECT_TRUE(answered);
    EXPECT_EQ(answer, button == IDOK);
    EXPECT_EQ(platform::win32::narrow(seen), question);
  }
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
