// The Windows sentinel: a layered, never-activated popup with an OLE drop target, owned by the
// dock thread that made it and taken down when that thread drops its keeper. Raise and lower
// are posted to its window, so the engine never waits on the dock thread; the window is shown
// (at alpha 1, so OLE finds it while it stays invisible) only between a raise and the next lower.

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// One sentinel's state: its window, what the last raise or lower asked for (the window
// procedure places the band from it), and what its drop target saw. Shared by the process's
// slot, the drop target and the keeper, so a call that meets the band's end finds it intact.
struct Band {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> file_drag{false};
  std::mutex mutex;
  bool raised = false;
  engine::DwellZone::Rect zone{};
  HWND dock = nullptr;
};

// The process's sentinel: set by create, emptied when its keeper goes.
std::atomic<std::shared_ptr<Band>> g_band;

class SentinelDropTarget final : public platform::win32::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  explicit SentinelDropTarget(std::shared_ptr<Band> band) : band_(std::move(band)) {}
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (data != nullptr && data->QueryGetData(&format) == S_OK) band_->file_drag = true;
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    band_->file_drag = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = DROPEFFECT_NONE;
    band_->file_drag = false;
    return S_OK;
  }

 private:
  std::shared_ptr<Band> band_;
};

// Over the zone, directly beneath the dock window (HWND_TOPMOST would put the band above the
// dock, over the dock's own drop target); on top of the topmost windows when there is no dock.
void place(HWND window, Band& band) {
  engine::DwellZone::Rect zone{};
  HWND dock = nullptr;
  {
    std::lock_guard lock(band.mutex);
    if (!band.raised) return;  // lowered again before this message arrived
    zone = band.zone;
    dock = band.dock;
  }
  const int left = static_cast<int>(zone.left), top = static_cast<int>(zone.top);
  const int width = std::max(1, static_cast<int>(zone.right - zone.left));
  const int height = std::max(1, static_cast<int>(zone.bottom - zone.top));
  const HWND after = dock != nullptr && IsWindow(dock) ? dock : HWND_TOPMOST;
  SetWindowPos(window, after, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  SetLayeredWindowAttributes(window, 0, 1, LWA_ALPHA);
}

LRESULT CALLBACK sentinel_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, message, wparam, lparam);
  }
  auto* band = reinterpret_cast<Band*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (band == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case kRaiseMessage:
    case kRepositionMessage: place(window, *band); return 0;
    case kLowerMessage: {
      std::lock_guard lock(band->mutex);
      if (band->raised) return 0;  // raised again since
      SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
      ShowWindow(window, SW_HIDE);
      return 0;
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
  }
}

// On the dock thread, which owns the window: the band leaves the process's slot first, so no
// later call reaches a window that is going.
class WindowKeeper final : public Keeper {
 public:
  explicit WindowKeeper(std::shared_ptr<Band> band) : band_(std::move(band)) {}
  ~WindowKeeper() override {
    auto mine = band_;
    g_band.compare_exchange_strong(mine, nullptr);
    const HWND window = band_->window.exchange(nullptr);
    band_->file_drag = false;
    RevokeDragDrop(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
  }

 private:
  std::shared_ptr<Band> band_;
};

BandRect initial_band(preferences::ScreenEdge edge) {
  RECT r{};
  WorkArea area;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) area = {r.left, r.top, r.right, r.bottom};
  if (area.empty()) area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) - 60};
  return edge_band(edge, area);
}

}  // namespace

std::unique_ptr<Keeper> create(std::shared_ptr<state::SharedPreferences> preferences, shell::App) {
  if (g_band.load() != nullptr) return nullptr;
  const HINSTANCE module = GetModuleHandleW(nullptr);
  if (module == nullptr) {
    log::warn(kTarget, "drag_sentinel: GetModuleHandleW failed");
    return nullptr;
  }
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = sentinel_wnd_proc;
  window_class.hInstance = module;
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kClassName;
  RegisterClassW(&window_class);  // a later sentinel of the process finds it registered
  const auto edge = preferences ? preferences->get()->dropZone.edgeSide : preferences::ScreenEdge::bottom;
  const BandRect band_rect = initial_band(edge);
  auto band = std::make_shared<Band>();
  const HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName,
                                      L"", WS_POPUP, band_rect.x, band_rect.y, band_rect.width, band_rect.height,
                                      nullptr, nullptr, module, band.get());
  if (window == nullptr) {
    log::warn(kTarget, "drag_sentinel: CreateWindowExW failed: {}", GetLastError());
    return nullptr;
  }
  if (!SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA)) {
    log::warn(kTarget, "drag_sentinel: SetLayeredWindowAttributes failed: {}", GetLastError());
  }
  // Left hidden until the first raise: a band that is not needed catches nothing.
  auto* target = new SentinelDropTarget(band);
  const HRESULT registered = RegisterDragDrop(window, target);
  target->Release();  // a registration holds a reference of its own
  if (FAILED(registered)) {
    log::warn(kTarget, "drag_sentinel: RegisterDragDrop failed: {}; falling back to permissive drag probe",
              static_cast<std::uint32_t>(registered));
    // Nobody would keep it: a band that cannot tell files from other drags is not left behind.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return nullptr;
  }
  band->window.store(window);
  g_band.store(band);
  log::info(kTarget, "drag_sentinel: initialised at ({}, {}) {}x{}", band_rect.x, band_rect.y, band_rect.width,
            band_rect.height);
  return std::make_unique<WindowKeeper>(std::move(band));
}

void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window) {
  const auto band = g_band.load();
  if (band == nullptr) return;
  {
    std::lock_guard lock(band->mutex);
    band->raised = true;
    band->zone = zone;
    band->dock = reinterpret_cast<HWND>(dock_window);
  }
  if (const HWND window = band->window.load()) PostMessageW(window, kRaiseMessage, 0, 0);
}

void lower() {
  const auto band = g_band.load();
  if (band == nullptr) return;
  {
    std::lock_guard lock(band->mutex);
    band->raised = false;
  }
  // At once: a drag whose end OLE never reported must not make a later one count.
  band->file_drag = false;
  if (const HWND window = band->window.load()) PostMessageW(window, kLowerMessage, 0, 0);
}

void reposition() {
  const auto band = g_band.load();
  if (band == nullptr) return;
  if (const HWND window = band->window.load()) PostMessageW(window, kRepositionMessage, 0, 0);
}

bool available() { return g_band.load() != nullptr; }

bool file_drag_over_edge() {
  const auto band = g_band.load();
  return band != nullptr && band->file_drag.load();
}

std::uintptr_t window() {
  const auto band = g_band.load();
  return band != nullptr ? reinterpret_cast<std::uintptr_t>(band->window.load()) : 0;
}

}  // namespace quorvantel::modules::activation::drag_sentinel
