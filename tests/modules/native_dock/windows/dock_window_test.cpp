// The dock's real window under wine: its class, styles and frames, the hit test, files
// dropped in by another window's OLE drag, and tiles dragged out to windows that take them or
// not. The pointer moves by SendInput; these tests share the desktop and take turns.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "fakes/fake_dock_window.hpp"
#include "modules/native_dock/dock_runtime.hpp"
#include "modules/native_dock/present.hpp"
#include "modules/native_dock/windows/drag_out.hpp"
#include "modules/native_dock/windows/drop_target.hpp"
#include "platform/win32/com.hpp"
#include "support/job_fixture.hpp"
#include "support/eventually.hpp"
#include "support/win32/drag_source_window.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using namespace std::chrono_literals;

using testing::eventually;
using testing::send_mouse;

void move_to(int x, int y) { send_mouse(MOUSEEVENTF_MOVE, x, y); }
// In small steps, as a hand moves, so every window on the way sees the pointer.
void glide(POINT from, POINT to) {
  for (int i = 1; i <= 20; ++i) {
    move_to(from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20);
    Sleep(30);
  }
}
// The pointer kept moving a pixel to and fro at `at`, as a held hand does, until `done` holds: the
// drag loop hears of the pointer only when it moves.
template <class Done>
bool hover_until(POINT at, Done&& done) {
  return eventually([&] {
    move_to(at.x + static_cast<int>(GetTickCount() / 100 % 2), at.y);
    Sleep(20);
    return done();
  });
}
void key(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

// A data object offering only text.
class TextOnly final : public platform::win32::ComObject<IDataObject, IID_IDataObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->pUnkForRelease = nullptr;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f != nullptr && f->cfFormat == CF_UNICODETEXT && (f->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dir, IEnumFORMATETC** out) override {
    FORMATETC f{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return dir == DATADIR_GET ? SHCreateStdEnumFmtEtc(1, &f, out) : E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// A drop target that takes files as copies or refuses everything, and notes what it got.
class TestTarget final : public platform::win32::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  explicit TestTarget(bool accept) : accept_(accept) {}
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* e) override {
    *e = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    answered += 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* e) override {
    *e = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    answered += 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    left += 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* e) override {
    *e = accept_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (accept_ && data->GetData(&f, &m) == S_OK) {
      auto names = win32::read_file_list(static_cast<HDROP>(GlobalLock(m.hGlobal)));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
      received = static_cast<int>(names.size());
    }
    return S_OK;
  }
  std::atomic<int> received{-1};
  std::atomic<int> left{0};
  std::atomic<int> answered{0};  // times the drag asked what a drop here would do

 private:
  bool accept_;
};

// The dock's drop source, counting the drag loop's feedback calls: one follows each answer of
// the window under the pointer.
class FeedbackCounter final : public platform::win32::ComObject<IDropSource, IID_IDropSource> {
 public:
  FeedbackCounter() : inner_(win32::create_dock_drop_source()) {}
  ~FeedbackCounter() override { inner_->Release(); }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    return inner_->QueryContinueDrag(escape, keys);
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override {
    feedback += 1;
    return inner_->GiveFeedback(effect);
  }
  std::atomic<int> feedback{0};

 private:
  IDropSource* inner_;
};

// A window of its own thread (OLE initialised) with a TestTarget registered on it.
class TargetWindow {
 public:
  TargetWindow(RECT at, bool accept) : target_(new TestTarget(accept)), window_(at, target_) {}
  ~TargetWindow() { target_->Release(); }
  int received() const { return target_->received.load(); }
  int left() const { return target_->left.load(); }
  int answered() const { return target_->answered.load(); }
  DWORD thread_id() const { return window_.thread_id(); }

 private:
  TestTarget* target_;
  testing::DropTargetWindow window_;
};

class DockWindowWin : public testing::JobFixture {
 protected:
  void SetUp() override {
    OleInitialize(nullptr);
    set_prefs([](preferences::Preferences& p) { p.general.reducedMotion = true; });
    dock = start_native_dock(*app, stash, state->preferences);
    ASSERT_TRUE(dock);
    running = std::dynamic_pointer_cast<RunningDock>(dock->port);
    ASSERT_TRUE(running);
  }
  void TearDown() override {
    // A drag a failed case left open ends here, not in the next test: Escape held over a move
    // cancels it, the button comes up, and stopping the dock ends its loop.
    key(VK_ESCAPE, true);
    move_to(6, 6);
    Sleep(100);
    key(VK_ESCAPE, false);
    send_mouse(MOUSEEVENTF_LEFTUP);
    move_to(5, 5);
    if (running) running->stop();
    OleUninitialize();
  }
  void set_prefs(const std::function<void(preferences::Preferences&)>& edit) {
    auto p = *state->preferences->get();
    edit(p);
    state->preferences->replace(p);
  }
  HWND hwnd() const { return reinterpret_cast<HWND>(dock->hwnd); }
  RECT rect() const {
    RECT r{};
    GetWindowRect(hwnd(), &r);
    return r;
  }
  POINT centre() const {
    const RECT r = rect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // An explicit show, settled (reduced motion: no animation).
  void show() {
    post_dock_message(*dock, WM_DOCK_SHOW, 0, 0);
    ASSERT_TRUE(eventually([&] { return IsWindowVisible(hwnd()) && rect().right - rect().left > 1; }));
    Sleep(200);
  }
  // Where the presenter puts tile `i` of the current stash on this screen.
  POINT tile_centre(std::size_t i) {
    fakes::FakeDockWindow fake;
    fake.port.screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    DockState s;
    s.stash = stash;
    s.preferences = state->preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.show_request = std::make_shared<NativeDockHandle::ShowSlot>();
    s.animation.jump_to_shown();
    present_dock_frame(fake, s);
    EXPECT_GT(s.row_rects.size(), i);
    if (s.row_rects.size() <= i) return {0, 0};
    const auto& r = s.row_rects[i];
    return {fake.port.last_x + static_cast<LONG>(r.x + r.w / 2), fake.port.last_y + static_cast<LONG>(r.y + r.h / 2)};
  }
  // An OLE drag of `data` from a window of this thread onto the dock's centre; its answer.
  std::pair<HRESULT, DWORD> drag_onto_dock(IDataObject* data) {
    testing::SourceWindow from(100, 100);
    move_to(100, 100);
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(from.wait_for_press());
    const POINT to = centre();
    auto* source = new FeedbackCounter();
    // The drag loop runs on this thread; the hand moves on another, and lets go only once the
    // dock has answered the drag over it: a release ahead of that drops onto nothing.
    std::thread hand([&] {
      Sleep(100);
      glide({100, 100}, to);
      const int before = source->feedback.load();
      EXPECT_TRUE(hover_until(to, [&] { return source->feedback.load() > before; }));
      send_mouse(MOUSEEVENTF_LEFTUP);
    });
    DWORD effect = 0;
    const HRESULT result = DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    source->Release();
    hand.join();
    return {result, effect};
  }
  std::size_t items() const { return stash->snapshot()->size(); }

  std::optional<NativeDockHandle> dock;
  std::shared_ptr<RunningDock> running;
};

TEST_F(DockWindowWin, ALayeredToolWindowThatShowsFramesOfTheCanvasSize) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd(), name, 64);
  EXPECT_STREQ(name, L"QuorvantelDock");
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCL_STYLE) & CS_DBLCLKS, static_cast<ULONG_PTR>(CS_DBLCLKS));
  const auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE));
  for (const DWORD style : std::initializer_list<DWORD>{WS_EX_NOACTIVATE, WS_EX_LAYERED, WS_EX_TOOLWINDOW, WS_EX_TOPMOST})
    EXPECT_EQ(ex & style, style) << std::hex << style;
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE)) & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  EXPECT_NE(GetWindowThreadProcessId(hwnd(), nullptr), GetCurrentThreadId());
  EXPECT_FALSE(IsWindowVisible(hwnd()));

  // A frame sizes and places the window, and the screen shows its (opaque) pixels.
  auto canvas = render::Pixmap::create(90, 40);
  ASSERT_TRUE(canvas);
  canvas->clear(render::rgba(0x20, 0x90, 0xC0, 0xFF));
  running->run_on_dock([&](DockWindow& w, DockWindowEvents&) {
    w.present(*canvas, 300, 200);
    w.show_no_activate();
  });
  EXPECT_TRUE(IsWindowVisible(hwnd()));
  const RECT r = rect();
  EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{300, 200, 390, 240}));

  // The dock's own show and hide.
  post_dock_message(*dock, WM_DOCK_HIDE, 0, 0);
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(hwnd()) && !dock->shown->load(); }));
  ASSERT_NO_FATAL_FAILURE(show());
  EXPECT_TRUE(dock->shown->load());
}

TEST_F(DockWindowWin, HitTestTakesTheBodyAndLetsTheMarginThrough) {
  ASSERT_NO_FATAL_FAILURE(show());
  const RECT r = rect();
  const POINT c = centre();
  EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), HTCLIENT);
  EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(r.right - 2, r.top + 1)), HTTRANSPARENT);
}

// Only events the test counts; everything else is ignored.
struct ThemeCountingEvents final : DockWindowEvents {
  void on_mouse_move(std::int32_t, std::int32_t) override {}
  void on_left_down(std::int32_t, std::int32_t) override {}
  void on_left_up(std::int32_t, std::int32_t) override {}
  void on_left_double_click(std::int32_t, std::int32_t) override {}
  void on_right_down(std::int32_t, std::int32_t) override {}
  void on_mouse_leave() override {}
  bool hit_test(float, float) override { return false; }
  void on_timer(std::uint32_t) override {}
  void on_message(std::uint32_t, std::uint64_t, std::int64_t) override {}
  void on_theme_changed() override { ++theme_changes; }
  void on_files_dropped(std::vector<std::filesystem::path>) override {}
  void on_drag_finished(DragOutcome) override {}
  std::atomic<int> theme_changes{0};
};

// Of all setting changes, only the colour scheme's reaches the dock as a theme change.
TEST(DockWindowStart, OnlyTheColourSchemeChangeIsATheme) {
  ThemeCountingEvents* events = nullptr;
  auto started = start_dock_window([&](DockWindow&) {
    auto made = std::make_unique<ThemeCountingEvents>();
    events = made.get();
    return made;
  });
  ASSERT_TRUE(started) << started.error();
  const HWND window = reinterpret_cast<HWND>((*started)->handle());
  struct Case {
    const wchar_t* area;  // null: no area named
    int changes;          // counted after this message
  };
  for (const auto& c : {Case{nullptr, 0}, Case{L"Policy", 0}, Case{L"ImmersiveColorSetX", 0},
                        Case{L"ImmersiveColorSet", 1}, Case{L"intl", 1}}) {
    EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(c.area)), 0);
    EXPECT_EQ(events->theme_changes.load(), c.changes) << (c.area ? "named" : "none");
  }
  (*started)->stop();
}

TEST_F(DockWindowWin, FilesDroppedFromAnotherWindowAreStagedAndTextIsRefused) {
  ASSERT_NO_FATAL_FAILURE(show());
  struct Case {
    const char* name;
    preferences::DragInMode mode;
    std::vector<std::string> files;  // a trailing "/" makes a folder with two files inside
    std::size_t items;
  };
  const std::vector<Case> cases{
      {"move", preferences::DragInMode::move, {"a.txt", "b.txt", "c.txt"}, 3},
      {"copy", preferences::DragInMode::copy, {"d.txt", "e.txt"}, 5},
      {"a folder is one item", preferences::DragInMode::copy, {"box/"}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_prefs([&](preferences::Preferences& p) { p.dropZone.dragInMode = c.mode; });
    std::vector<std::filesystem::path> paths;
    for (const auto& f : c.files) {
      if (f.ends_with('/')) {
        const auto folder = dir / "in" / f.substr(0, f.size() - 1);
        testing::write(folder / "one.txt", "1");
        testing::write(folder / "two.txt", "2");
        paths.push_back(folder);
      } else {
        testing::write(dir / "in" / f, f);
        paths.push_back(dir / "in" / f);
      }
    }
    IDataObject* data = win32::create_file_list_data_object(paths);
    const auto [result, effect] = drag_onto_dock(data);
    data->Release();
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));  // whatever the drag-in mode
    EXPECT_TRUE(eventually([&] { return items() == c.items && dock->pending_ingest_jobs->load() == 0; }))
        << items();
    for (const auto& p : paths)
      EXPECT_EQ(std::filesystem::exists(p), c.mode == preferences::DragInMode::copy) << p.string();
    for (const auto& item : *stash->snapshot()) EXPECT_TRUE(std::filesystem::exists(staged(item)));
  }

  IDataObject* text = new TextOnly();
  const auto [result, effect] = drag_onto_dock(text);
  text->Release();
  EXPECT_NE(result, DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  Sleep(300);
  EXPECT_EQ(items(), 6u);
}

TEST_F(DockWindowWin, ATileDraggedOutLeavesOnlyWhenTheTargetTakesIt) {
  const auto item = stage("out.txt");
  post_dock_message(*dock, WM_DOCK_REFRESH, 0, 0);
  ASSERT_NO_FATAL_FAILURE(show());
  const POINT tile = tile_centre(0);
  const RECT beside{40, 40, 240, 240};
  struct Case {
    const char* name;
    bool accept;
    bool escape;
    bool leaves;
  };
  const std::vector<Case> cases{
      {"refusing target", false, false, false},
      {"Escape", true, true, false},
      {"accepting target", true, false, true},
  };
  const DWORD dock_thread = GetWindowThreadProcessId(hwnd(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TargetWindow target(beside, c.accept);
    const HWND foreground = GetForegroundWindow();
    const testing::SharedInput shared(
        foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : target.thread_id(), dock_thread);
    move_to(tile.x, tile.y);
    Sleep(150);
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    Sleep(150);
    // The dock's own thread runs the drag loop once the press has moved past 5 px.
    glide(tile, {140, 140});
    // Over the target until it has answered the drag: a release that reaches the drag loop
    // before it has asked the target drops onto nothing.
    EXPECT_TRUE(hover_until({140, 140}, [&] { return target.answered() > 0; }));
    if (c.escape) {
      // Held over a move, as a hand holds it: the drag ends, and the target hears it leave.
      key(VK_ESCAPE, true);
      const bool ended = hover_until({140, 141}, [&] { return target.left() > 0; });
      key(VK_ESCAPE, false);
      EXPECT_TRUE(ended);
    }
    send_mouse(MOUSEEVENTF_LEFTUP);
    if (c.leaves) {
      EXPECT_TRUE(eventually([&] { return items() == 0; }));
      EXPECT_EQ(target.received(), 1);
    } else {
      // Refused or cancelled, the target has heard the drag go; then the dock has had its say.
      EXPECT_TRUE(eventually([&] { return target.left() > 0; }));
      running->run_on_dock([](DockWindow&, DockWindowEvents&) {});
      EXPECT_EQ(items(), 1u);
      EXPECT_TRUE(stash->get(item.id).has_value());
      EXPECT_EQ(target.received(), -1);
    }
    move_to(tile.x, tile.y - 300);
    Sleep(200);
  }
}

// The window is made; a dock whose logic cannot be built says that, not something else.
TEST(DockWindowStart, ADockThatCannotBeBuiltSaysSo) {
  const auto started = start_dock_window([](DockWindow&) -> std::unique_ptr<DockWindowEvents> { return nullptr; });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "the dock could not be built");
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
