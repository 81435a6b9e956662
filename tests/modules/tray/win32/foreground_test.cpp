/*
 * Checks the sequence of Windows calls that raises a window, using a scripted system, and then
 * checks that the real function table is filled. FakeSystem holds the answers and hands out a
 * table whose functions append to one list, so that order, omissions and thread ids can be
 * compared together. In the main test each row sets the answers, runs the raise once, and compares
 * the list with a fixed head plus a tail that depends on the thread in front and on whether
 * attaching worked.
 */
#include "modules/tray/win32/foreground.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log.hpp"

namespace quorvantel::modules::tray::win32 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The system as a script: what each function answers, and the calls it saw.
struct FakeSystem {
  // The two thread ids differ by default, which is the case where attaching is needed.
  DWORD our_tid = 10;
  DWORD fg_tid = 20;
  BOOL attach_ok = TRUE;
  BOOL foreground_ok = TRUE;
  std::vector<std::string> calls;
  // Made-up handles that are only compared. They differ, so asking about the wrong window is
  // caught by the checks in api().
  HWND window = reinterpret_cast<HWND>(0x1234);
  HWND fg_window = reinterpret_cast<HWND>(0x5678);

  // The functions capture this, so the table must not outlive the FakeSystem. They are given by
  // position and must keep the member order of ForegroundApi. The comma operator records the call
  // and then yields the scripted answer.
  ForegroundApi api() {
    return {
        [this](HWND w, HWND after, int x, int y, int cx, int cy, UINT flags) {
          EXPECT_EQ(w, window);
          // The bitwise or is 0 only when all four values are 0.
          EXPECT_EQ(x | y | cx | cy, 0);
          EXPECT_EQ(flags, static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW));
          calls.push_back(after == HWND_TOPMOST ? "topmost" : after == HWND_NOTOPMOST ? "notopmost" : "other");
          return FALSE;  // ignored
        },
        [this](HWND) { return calls.push_back("to_top"), FALSE; },
        [this] { return calls.push_back("our_tid"), our_tid; },
        [this] { return calls.push_back("fg_window"), fg_window; },
        [this](HWND w, LPDWORD pid) {
          EXPECT_EQ(w, fg_window);
          EXPECT_EQ(pid, nullptr);
          return calls.push_back("fg_tid"), fg_tid;
        },
        [this](DWORD from, DWORD to, BOOL attach) {
          // Keeps the direction and the ids: our thread 10 attaching to thread 20 is written
          // "attach 10>20".
          calls.push_back((attach ? "attach " : "detach ") + std::to_string(from) + ">" + std::to_string(to));
          return attach_ok;
        },
        [this](HWND) { return calls.push_back("foreground"), foreground_ok; },
        [this](HWND) { return calls.push_back("active"), HWND{}; },
    };
  }
};

std::vector<std::string> warnings(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records())
    if (r.level == log::Level::warn && r.target == "quorvantel_lib::modules::tray") out.push_back(r.message);
  return out;
}

// attached is true only when attaching was both tried and successful, so the row for our own
// thread expects false although nothing went wrong.
std::string refused(bool attached, DWORD fg, DWORD ours) {
  return "bring_main_window_forward: SetForegroundWindow returned 0 even after AttachThreadInput trick (attached=" +
         std::string(attached ? "true" : "false") + ", fg_tid=" + std::to_string(fg) + ", our_tid=" +
         std::to_string(ours) + "); the topmost-flip should still have surfaced the window";
}

TEST(Foreground, TheStepsAndTheirAttachmentByCase) {
  // These six calls come first in every row, whatever the answers, because the decision to attach
  // needs both thread ids.
  const std::vector<std::string> head = {"topmost", "notopmost", "to_top", "our_tid", "fg_window", "fg_tid"};
  struct Row {
    std::string name;
    DWORD fg_tid;
    BOOL attach_ok, foreground_ok;
    std::vector<std::string> tail;
    std::vector<std::string> warnings;
  };
  // Attaching is skipped when the front thread is our own or when its id is 0. Detaching follows
  // only a successful attach, and it must also happen when the foreground call is refused;
  // otherwise the two threads would stay joined. A refusal adds one warning and cuts no step
  // short.
  const std::vector<Row> rows = {
      {"another thread in front", 20, TRUE, TRUE, {"attach 10>20", "foreground", "active", "detach 10>20"}, {}},
      {"our own thread in front", 10, TRUE, TRUE, {"foreground", "active"}, {}},
      {"nothing in front", 0, TRUE, TRUE, {"foreground", "active"}, {}},
      {"attach fails: no detach", 20, FALSE, TRUE, {"attach 10>20", "foreground", "active"}, {}},
      {"refused after attaching", 20, TRUE, FALSE, {"attach 10>20", "foreground", "active", "detach 10>20"},
       {refused(true, 20, 10)}},
      {"refused, attach failed", 20, FALSE, FALSE, {"attach 10>20", "foreground", "active"}, {refused(false, 20, 10)}},
      {"refused, own thread", 10, TRUE, FALSE, {"foreground", "active"}, {refused(false, 10, 10)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeSystem system;
    system.fg_tid = row.fg_tid;
    system.attach_ok = row.attach_ok;
    system.foreground_ok = row.foreground_ok;
    log::Capture capture;
    raise_to_foreground(system.window, system.api());
    auto want = head;
    want.insert(want.end(), row.tail.begin(), row.tail.end());
    EXPECT_EQ(system.calls, want);
    EXPECT_EQ(warnings(capture), row.warnings);
  }
}

TEST(Foreground, TheSystemTableHoldsTheRealFunctions) {
  // The thread id can be compared without side effects; the other seven functions are only checked
  // for being set, since calling some of them would move real windows.
  const auto api = ForegroundApi::system();
  EXPECT_EQ(api.get_current_thread_id(), GetCurrentThreadId());
  EXPECT_TRUE(api.set_window_pos && api.bring_window_to_top && api.get_foreground_window &&
              api.get_window_thread_process_id && api.attach_thread_input && api.set_foreground_window &&
              api.set_active_window);
}

}  // namespace
}  // namespace quorvantel::modules::tray::win32
