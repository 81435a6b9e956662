// The drag-out facility's OLE drag under wine: the plugin, asked as the page bridge asks it,
// runs DoDragDrop on the window's thread onto a drop target of another thread, which gets the
// files as CF_HDROP, offered and taken as a copy only. (WebView2 cannot run here: the window
// is a plain one of the main thread, handed out as the page's window would be.)
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>

#include "fakes/loop_thread.hpp"
#include "fakes/recording_desktop.hpp"
#include "platform/names.hpp"
#include "platform/win32/com.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/drag_out.hpp"
#include "support/temp_dir.hpp"
#include "support/eventually.hpp"
#include "support/win32/drag_source_window.hpp"

namespace quorvantel::shell {
namespace {

using testing::eventually;
using testing::send_mouse;

// Takes files as copies and notes what the source offered and which names came.
class FileTarget final : public platform::win32::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  // On entry *effect holds what the source allows, on return what the target would do. The offer
  // has to be noted before the mask overwrites it: a source allowing copy and move (1 | 2 = 3) is
  // noted as 3 and answered with 1.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    offered = *effect;
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    *effect &= DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  // A drop whose data cannot be had as CF_HDROP still sets dropped but leaves names empty, so the
  // test can tell a drop without files from no drop at all.
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    *effect &= DROPEFFECT_COPY;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) == S_OK) {
      auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
      std::vector<std::wstring> got;
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      for (UINT i = 0, n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
        // With no buffer the call returns the length without the terminator, while the second call
        // wants room for it. A name of 5 characters is sized 5 and read with 6, the sixth landing
        // on the string's own terminator.
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
        DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        got.push_back(name);
      }
      GlobalUnlock(medium.hGlobal);
      ReleaseStgMedium(&medium);
      // The list is built outside the lock, which covers just the handover to the test's thread.
      const std::scoped_lock lock(mutex);
      names = std::move(got);
    }
    dropped = true;
    return S_OK;
  }
  // Written on the target's thread and polled by the test while the drag still runs, hence atomic.
  std::atomic<DWORD> offered{DROPEFFECT_NONE};
  std::atomic<bool> dropped{false};
  std::mutex mutex;
  std::optional<std::vector<std::wstring>> names;
};

// Three threads meet here: the test's own sends the input, the loop's is the app's main thread and
// owns the source window, and the target window has one of its own.
struct DragOutWin : ::testing::Test {
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<fakes::DesktopRecord> desk = std::make_shared<fakes::DesktopRecord>();
  testing::TempDir dir;
  std::filesystem::path file = dir / "staged report.txt";
  std::optional<App> app;
  std::unique_ptr<fakes::LoopThread> loop;
  std::unique_ptr<testing::SourceWindow> source;  // the page's window, of the main thread
  DWORD main_thread = 0;

  void SetUp() override {
    testing::write(file, "figures");
    AppBuilder builder;
    builder.folders({"C:\\data", "C:\\log", "C:\\tmp", ""});
    // The app's own check is tested with the stash; here every path but one passes as it stands.
    builder.plugin(std::make_unique<plugins::DragOut>(
        [](const App&, const std::vector<std::string>& paths) -> Result<std::vector<std::filesystem::path>> {
          if (paths.front() == "refused") return std::unexpected("Path is not a staged stash item: refused");
          std::vector<std::filesystem::path> out;
          for (const auto& p : paths) out.push_back(platform::path_from_utf8(p));
          return out;
        }));
    AppConfig config{"com.quorvantel.test", {}};
    WindowSpec search;
    search.label = "stash-search";
    config.windows.push_back(search);
    auto built = builder.build(std::move(config), std::make_unique<fakes::RecordingDesktop>(rec, desk));
    ASSERT_TRUE(built.has_value());
    app = *built;
    loop = std::make_unique<fakes::LoopThread>(*app, rec);
    loop->sync([&] {
      source = std::make_unique<testing::SourceWindow>(300, 300);
      // Only this label gets a native handle, and it is the only window configured; the refusal
      // for "main" rests on that.
      desk->native_handles["stash-search"] = source->get();
      main_thread = GetCurrentThreadId();
    });
  }
  void TearDown() override {
    // Comes first because a drag left running by a failed assertion holds the main thread until
    // the button goes up, and the sync below needs that thread.
    send_mouse(MOUSEEVENTF_LEFTUP);
    if (!loop) return;
    // A window can be destroyed only by the thread that made it, so the source goes on the loop's
    // thread and before the loop stops.
    loop->sync([&] { source.reset(); });
    loop->stop();
  }
  // As the page bridge asks it, on the main thread; the reply may come later.
  void start(const std::string& window, const std::string& path, ReplyFn done) {
    app->run_on_main([this, window, path, done = std::move(done)] {
      app->state<plugins::FileDragOut>()->start(window, {path}, done);
    });
  }
};

TEST_F(DragOutWin, AStagedFileGoesToTheTargetAsACopyOnly) {
  const std::unique_ptr<FileTarget, void (*)(FileTarget*)> target(new FileTarget(),
                                                                  [](FileTarget* t) { t->Release(); });
  testing::DropTargetWindow target_window({700, 200, 900, 400}, target.get());
  const HWND foreground = GetForegroundWindow();
  // The input is shared with the thread of the foreground window or, when nothing is in the
  // foreground, with the target window's thread.
  const testing::SharedInput shared(
      foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : target_window.thread_id(), main_thread);
  send_mouse(MOUSEEVENTF_MOVE, 300, 300);
  Sleep(100);
  send_mouse(MOUSEEVENTF_LEFTDOWN);
  bool pressed = false;
  // Waits on the thread that receives the window's messages. The press must have arrived before
  // the drag is asked for, since a button that is not held is a refusal.
  loop->sync([&] { pressed = source->wait_for_press(); });
  ASSERT_TRUE(pressed);

  // A promise cannot be copied, but the reply function holding it is, so both share it through a
  // pointer.
  auto settled = std::make_shared<std::promise<CommandReply>>();
  auto reply = settled->get_future();
  start("stash-search", platform::path_to_utf8(file), [settled](CommandReply r) { settled->set_value(std::move(r)); });
  // Twenty steps of 25 pixels, 30 ms apart: the first goes to x = 325, the last to x = 800, over
  // the target.
  for (int i = 1; i <= 20; ++i) {
    send_mouse(MOUSEEVENTF_MOVE, 300 + 500 * i / 20, 300);
    Sleep(30);
  }
  EXPECT_TRUE(eventually([&] {
    // The tick count makes x switch between 800 and 801 every 100 ms, so the pointer keeps moving
    // until the target has seen the drag.
    send_mouse(MOUSEEVENTF_MOVE, 800 + static_cast<int>(GetTickCount() / 100 % 2), 300);
    Sleep(20);
    return target->offered.load() != DROPEFFECT_NONE;
  }));
  // The promise settles only once the drag is over.
  EXPECT_EQ(reply.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  send_mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  const auto answer = reply.get();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, "null");
  EXPECT_TRUE(target->dropped.load());
  // Compared as a whole, not by bit: a source that also allowed a move would have offered 3 and
  // fail here.
  EXPECT_EQ(target->offered.load(), static_cast<DWORD>(DROPEFFECT_COPY));
  {
    const std::scoped_lock lock(target->mutex);
    ASSERT_TRUE(target->names.has_value());
    ASSERT_EQ(target->names->size(), 1u);
    EXPECT_EQ(std::filesystem::path(target->names->front()), file);
  }
  // A move would have taken the staged file away.
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(DragOutWin, RefusedPathsAndALetGoButtonSettleAtOnceWithTheReason) {
  send_mouse(MOUSEEVENTF_LEFTUP);
  struct Case {
    std::string window;
    std::string path;
    std::string error;
  };
  // The button is up in all three cases, yet just the second is refused for it: the path check and
  // the window lookup both speak before the button is looked at.
  const std::vector<Case> cases{
      {"stash-search", "refused", "drag-out: Path is not a staged stash item: refused"},
      {"stash-search", platform::path_to_utf8(file), "drag-out: the button is no longer held"},
      {"main", platform::path_to_utf8(file), "drag-out: window main not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<CommandReply> answer;
    start(c.window, c.path, [&](CommandReply r) { answer = std::move(r); });
    // One pass through the loop has to be enough: a refusal that settled later would find no
    // answer here.
    loop->sync();
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error(), c.error);
  }
}

}  // namespace
}  // namespace quorvantel::shell
