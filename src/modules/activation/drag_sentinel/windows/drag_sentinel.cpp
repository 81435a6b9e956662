// The Windows sentinel: a layered, never-activated popup with an OLE drop target, owned by the
// dock thread. Raise and lower are posted to its window, so the engine never waits on the
// dock thread; the window is shown (at alpha 1, so OLE finds it while it stays invisible) only
// between a raise and the next lower.

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "log/log.hpp"
#include "modules/activation/drag_sentinel/band.hpp"
#include "modules/activation/drag_sentinel/drag_sentinel.hpp"
#include "platform/win32/com.hpp"

namespace quorvantel::modules::activation::drag_sentinel {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::activation::drag_sentinel::windows";
constexpr wchar_t kClassName[] = L"QuorvantelDragSentinel";
// Private to the sentinel's window; above the dock's five messages.
constexpr UINT kRaiseMessage = WM_APP + 32;
constexpr UINT kLowerMessage = WM_APP + 33;
constexpr UINT kRepositionMessage = WM_APP + 34;

std::atomic<HWND> g_window{nullptr};
std::atomic<bool> g_file_drag{false};

// What the last raise or lower asked for; the window procedure places the band from it.
struct Request {
  std::mutex mutex;
  bool raised = false;
  engine::DwellZone::Rect zone{};
  HWND dock = nullptr;
};
Request g_request;

class SentinelDropTarget final : public platform::win32::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (data != nullptr && data->QueryGetData(&format) == S_OK) g_file_drag = true;
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    g_file_drag = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    g_file_drag = false;
    return S_OK;
  }
};

// Over the zone, directly beneath the dock window (HWND_TOPMOST would put the band above the
// dock, over the dock's own drop target); on top of the topmost windows when there is no dock.
void place(HWND window) {
  engine::DwellZone::Rect zone{};
  HWND dock = nullptr;
  {
    std::lock_guard lock(g_request.mutex);
    if (!g_request.raised) return;  // lowered again before this message arrived
    zone = g_request.zone;
    dock = g_request.dock;
  }
  const int left = static_cast<int>(zone.left), top = static_cast<int>(zone.top);
  const int width = std::max(1, static_cast<int>(zone.right - zone.left));
  const int height = std::max(1, static_cast<int>(zone.bottom - zone.top));
  const HWND after = dock != nullptr && IsWindow(dock) ? dock : HWND_TOPMOST;
  SetWindowPos(window, after, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetLayeredWindowAttributes(window, 0, 1, LWA_ALPHA);
}

LRESULT CALLBACK sentinel_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRaiseMessage:
    case kRepositionMessage: place(window); return 0;
    case kLowerMessage: {
      std::lock_guard lock(g_request.mutex);
      if (g_request.raised) return 0;  // raised again since
      SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
      ShowWindow(window, SW_HIDE);
      return 0;
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

BandRect initial_band(preferences::ScreenEdge edge) {
  RECT r{};
  WorkArea area;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) area = {r.left, r.top, r.right, r.bottom};
  if (area.empty()) area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 60};
  return edge_band(edge, area);
}

}  // namespace

void create(std::shared_ptr<state::SharedPreferences> preferences, shell::App) {
  if (g_window.load() != nullptr) return;
  const HINSTANCE module = GetModuleHandleW(nullptr);
  if (module == nullptr) {
    log::warn(kTarget, "drag_sentinel: GetModuleHandleW failed");
    return;
  }
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = sentinel_wnd_proc;
  window_class.hInstance = module;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);
  const auto edge = preferences ? preferences->get()->dropZone.edgeSide : preferences::ScreenEdge::bottom;
  const BandRect band = initial_band(edge);
  const HWND window =
      CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"", WS_POPUP,
                      band.x, band.y, band.width, band.height, nullptr, nullptr, module, nullptr);
  if (window == nullptr) {
    log::warn(kTarget, "drag_sentinel: CreateWindowExW failed: {}", GetLastError());
    return;
  }
  if (!SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA)) {
    log::warn(kTarget, "drag_sentinel: SetLayeredWindowAttributes failed: {}", GetLastError());
  }
  // Left hidden until the first raise: a band that is not needed catches nothing.
  auto* target = new SentinelDropTarget();
  const HRESULT registered = RegisterDragDrop(window, target);
  target->Release();  // a registration holds a reference of its own
  if (FAILED(registered)) {
    log::warn(kTarget, "drag_sentinel: RegisterDragDrop failed: {}; falling back to permissive drag probe",
              static_cast<std::uint32_t>(registered));
    ShowWindow(window, SW_HIDE);
    return;
  }
  g_window.store(window);
  log::info(kTarget, "drag_sentinel: initialised at ({}, {}) {}x{}", band.x, band.y, band.width, band.height);
}

void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window) {
  const HWND window = g_window.load();
  if (window == nullptr) return;
  {
    std::lock_guard lock(g_request.mutex);
    g_request.raised = true;
    g_request.zone = zone;
    g_request.dock = reinterpret_cast<HWND>(dock_window);
  }
  PostMessageW(window, kRaiseMessage, 0, 0);
}

void lower() {
  const HWND window = g_window.load();
  if (window == nullptr) return;
  {
    std::lock_guard lock(g_request.mutex);
    g_request.raised = false;
  }
  // At once: a drag whose end OLE never reported must not make a later one count.
  g_file_drag = false;
  PostMessageW(window, kLowerMessage, 0, 0);
}

void reposition() {
  if (const HWND window = g_window.load()) PostMessageW(window, kRepositionMessage, 0, 0);
}

bool available() { return g_window.load() != nullptr; }

bool file_drag_over_edge() { return g_file_drag.load(); }

std::uintptr_t window() { return reinterpret_cast<std::uintptr_t>(g_window.load()); }

}  // namespace quorvantel::modules::activation::drag_sentinel
