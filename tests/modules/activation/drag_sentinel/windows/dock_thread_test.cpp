// The dock's thread with the drag sentinel under wine: the frame's window answers posted dock
// messages, the band lies directly beneath the dock, and an OLE drag from another window over
// the raised band is noted (files only) and refused. Each case stops its dock, and with it the
// band that dock made: the next case's dock makes its own.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "fakes/recording_backend.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "modules/activation/engine/ports.hpp"
#include "modules/native_dock/dock_runtime.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "shell/app.hpp"
#include "shell/builder.hpp"
#include "support/eventually.hpp"
#include "support/win32/drag_source_window.hpp"

namespace quorvantel {
namespace {

namespace sentinel = modules::activation::drag_sentinel;
using modules::activation::engine::DwellZone;
using namespace modules::native_dock;
using testing::eventually;

constexpr DwellZone::Rect kZone{700, 960, 1220, 1080};

struct DockThread : ::testing::Test {
  DockThread() {
    shell::AppBuilder builder;
    auto built = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(built);
    app = std::make_unique<shell::App>(*built);
    dock = start_native_dock(*app, nullptr, prefs);
  }
  ~DockThread() override { stop(); }
  void stop() {
    if (!dock) return;
    if (auto running = std::dynamic_pointer_cast<RunningDock>(dock->port)) running->stop();
    dock.reset();
  }
  HWND dock_window() const { return reinterpret_cast<HWND>(dock->hwnd); }
  HWND band() const { return reinterpret_cast<HWND>(sentinel::window()); }

  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::unique_ptr<shell::App> app;
  std::shared_ptr<state::SharedPreferences> prefs = std::make_shared<state::SharedPreferences>();
  std::optional<NativeDockHandle> dock;
};

TEST_F(DockThread, HandsBackItsWindowWhichAnswersPostedMessages) {
  ASSERT_TRUE(dock);
  wchar_t name[64] = {};
  GetClassNameW(dock_window(), name, 64);
  EXPECT_STREQ(name, L"QuorvantelDock");
  EXPECT_NE(GetWindowThreadProcessId(dock_window(), nullptr), GetCurrentThreadId());
  EXPECT_FALSE(IsWindowVisible(dock_window()));
  EXPECT_TRUE(sentinel::available());
  post_dock_message(*dock, WM_DOCK_SHOW, 2, 2500);
  EXPECT_TRUE(eventually([&] { return dock->shown->load(); }));
  post_dock_message(*dock, WM_DOCK_HIDE, 0, 0);
  EXPECT_TRUE(eventually([&] { return !dock->shown->load(); }));
}

TEST_F(DockThread, TheRaisedBandLiesDirectlyBeneathTheDockAndLeavesWhenLowered) {
  ASSERT_TRUE(dock);
  ASSERT_TRUE(sentinel::available());
  EXPECT_FALSE(IsWindowVisible(band()));
  sentinel::raise(kZone, dock->hwnd);
  auto beneath = [&] { return IsWindowVisible(band()) && GetWindow(dock_window(), GW_HWNDNEXT) == band(); };
  EXPECT_TRUE(eventually(beneath));
  RECT r{};
  GetWindowRect(band(), &r);
  EXPECT_EQ((std::array<LONG, 4>{r.left, r.top, r.right, r.bottom}), (std::array<LONG, 4>{700, 960, 1220, 1080}));

  // Another topmost window comes between them; reposition puts the band back.
  const HWND other = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP,
                                     0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(other, SW_SHOWNA);
  SetWindowPos(dock_window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_FALSE(beneath());
  sentinel::reposition();
  EXPECT_TRUE(eventually(beneath));
  DestroyWindow(other);

  sentinel::lower();
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(band()); }));
}

// The band is the dock thread's: it goes when that dock stops, and a dock started later makes
// and raises its own.
TEST_F(DockThread, AStoppedDockTakesItsBandAlongAndTheNextDockMakesItsOwn) {
  ASSERT_TRUE(dock);
  ASSERT_TRUE(sentinel::available());
  const HWND first = band();
  EXPECT_EQ(GetWindowThreadProcessId(first, nullptr), GetWindowThreadProcessId(dock_window(), nullptr));
  sentinel::raise(kZone, dock->hwnd);
  ASSERT_TRUE(eventually([&] { return IsWindowVisible(first) != FALSE; }));

  stop();
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(sentinel::available());
  EXPECT_EQ(sentinel::window(), 0U);
  EXPECT_FALSE(sentinel::engine_port());
  sentinel::raise(kZone, 0);  // no band: nothing to raise, nothing to fail
  sentinel::lower();
  EXPECT_FALSE(sentinel::file_drag_over_edge());

  dock = start_native_dock(*app, nullptr, prefs);
  ASSERT_TRUE(dock);
  ASSERT_TRUE(sentinel::available());
  ASSERT_TRUE(IsWindow(band()));
  EXPECT_EQ(GetWindowThreadProcessId(band(), nullptr), GetWindowThreadProcessId(dock_window(), nullptr));
  EXPECT_FALSE(IsWindowVisible(band()));
  sentinel::raise(kZone, dock->hwnd);
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(band()) && GetWindow(dock_window(), GW_HWNDNEXT) == band(); }));
  sentinel::lower();
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(band()); }));
}

// A one-format data object, as a file manager or an editor would offer.
class OneFormat final : public IDataObject {
 public:
  OneFormat(CLIPFORMAT format, std::vector<char> bytes) : bytes_(std::move(bytes)) {
    format_ = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
      *out = static_cast<IDataObject*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* f, STGMEDIUM* medium) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
    std::memcpy(GlobalLock(global), bytes_.data(), bytes_.size());
    GlobalUnlock(global);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = global;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* f) override {
    return f != nullptr && f->cfFormat == format_.cfFormat && (f->tymed & TYMED_HGLOBAL) != 0 ? S_OK
                                                                                               : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return SHCreateStdEnumFmtEtc(1, &format_, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  FORMATETC format_{};
  std::vector<char> bytes_;
  std::atomic<ULONG> refs_{1};
};

class LeftButtonSource final : public IDropSource {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropSource)) {
      *out = static_cast<IDropSource*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // A release that went astray must not leave the test hanging in the drag loop: counted from
    // the drag's start with the usual patience, since a loaded machine delivers the release late.
    const auto now = std::chrono::steady_clock::now();
    if (!deadline_) deadline_ = now + testing::kPatience;
    if (escape || now > *deadline_) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) == 0 ? DRAGDROP_S_DROP : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

std::vector<char> file_list() {
  const wchar_t files[] = L"C:\\report.txt\0";  // the array adds the list's closing NUL
  std::vector<char> bytes(sizeof(DROPFILES) + sizeof files);
  auto* header = reinterpret_cast<DROPFILES*>(bytes.data());
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(bytes.data() + sizeof(DROPFILES), files, sizeof files);
  return bytes;
}

std::vector<char> some_text() {
  const wchar_t text[] = L"hello";
  return {reinterpret_cast<const char*>(text), reinterpret_cast<const char*>(text) + sizeof text};
}

void mouse(DWORD flags, int x = 0, int y = 0) {
  if ((flags & MOUSEEVENTF_ABSOLUTE) != 0) SetCursorPos(x, y);  // the drag loop reads the cursor
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if ((flags & MOUSEEVENTF_ABSOLUTE) != 0) {
    input.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
  SendInput(1, &input, sizeof input);
}

struct Offer {
  const char* name;
  CLIPFORMAT format;
  bool files;
};

// One test for both offers: the pointer is the desktop's, so two drags must never overlap.
TEST_F(DockThread, OleDragsOverTheBandSetTheFlagForFilesOnlyAndAreRefused) {
  ASSERT_TRUE(dock);
  ASSERT_TRUE(sentinel::available());
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  for (const Offer& offer : {Offer{"files", CF_HDROP, true}, Offer{"text alone", CF_UNICODETEXT, false}}) {
    SCOPED_TRACE(offer.name);
    sentinel::raise(kZone, dock->hwnd);
    ASSERT_TRUE(eventually([&] { return IsWindowVisible(band()) != FALSE; }));

    OneFormat data(offer.format, offer.files ? file_list() : some_text());
    LeftButtonSource source;
    testing::SourceWindow from(400, 400);
    ASSERT_NE(from.get(), nullptr);
    mouse(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 400, 400);
    mouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(from.wait_for_press());
    std::atomic<bool> seen{false}, over_band{false};
    // The drag loop runs on this thread; the hand moves on another.
    std::thread hand([&] {
      Sleep(100);
      for (int i = 0; i <= 20; ++i) {
        mouse(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 400 + i * 28, 400 + i * 31);
        Sleep(30);
      }
      // Over the band until the flag is up (files), or long enough for a flag that would come.
      const auto until = std::chrono::steady_clock::now() +
                         (offer.files ? testing::kPatience : std::chrono::milliseconds(1800));
      for (int i = 0; std::chrono::steady_clock::now() < until && !seen; ++i) {
        mouse(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 960 + i % 3, 1020);
        Sleep(30);
        if (WindowFromPoint(POINT{960, 1020}) == band()) over_band = true;  // else a refusal tells nothing
        if (sentinel::file_drag_over_edge()) seen = true;
      }
      mouse(MOUSEEVENTF_LEFTUP);
    });
    DWORD effect = DROPEFFECT_COPY;
    const HRESULT result = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    hand.join();
    EXPECT_TRUE(over_band.load());
    EXPECT_EQ(seen.load(), offer.files);
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_FALSE(sentinel::file_drag_over_edge());
    sentinel::lower();
    ASSERT_TRUE(eventually([&] { return !IsWindowVisible(band()); }));
  }
  OleUninitialize();
}

}  // namespace
}  // namespace quorvantel
