/*
 * Decides whether a drag over the dock may be dropped and, on a drop, reads the file names and
 * passes them to the owner's callback. DragEnter decides once and stores the answer. DragOver
 * repeats the stored effect, and Drop reads the files only if the answer was yes.
 */
#include "modules/native_dock/windows/drop_target.hpp"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "log/log.hpp"
#include "platform/win32/com.hpp"

namespace quorvantel::modules::native_dock::win32 {
namespace {

FORMATETC file_list_format() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

class DockDropTarget final : public platform::win32::ComObject<IDropTarget, IID_IDropTarget> {
 public:
  explicit DockDropTarget(DropHandlers handlers) : handlers_(std::move(handlers)) {}


  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    FORMATETC format = file_list_format();
    accepts_files_ = data != nullptr && data->QueryGetData(&format) >= 0 && accepting();
    effect_ = accepts_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    if (effect != nullptr) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = effect_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
    if (effect != nullptr) *effect = effect_;
    // Exceptions must not cross the COM boundary into OLE, so a failed drop is logged and still
    // answered with S_OK.
    try {
      handle_dock_drop(data);
    } catch (const std::exception& e) {
      log::error("quorvantel_lib::modules::native_dock", "dock: a drop failed: {}", e.what());
    } catch (...) {
      log::error("quorvantel_lib::modules::native_dock", "dock: a drop failed");
    }
    return S_OK;
  }

 private:
  // Without an accepting callback every file drag is welcome.
  bool accepting() const { return !handlers_.accepting || handlers_.accepting(); }

  void handle_dock_drop(IDataObject* data) {
    if (!accepts_files_ || data == nullptr) return;
    FORMATETC format = file_list_format();
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) < 0) return;
    std::vector<std::filesystem::path> paths;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
      if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        paths = read_file_list(drop);
        GlobalUnlock(medium.hGlobal);
      }
    }
    // The paths are copies by now, so the medium is freed before the callback runs, however long
    // that takes.
    ReleaseStgMedium(&medium);
    if (!paths.empty() && handlers_.dropped) handlers_.dropped(std::move(paths));
  }

  DropHandlers handlers_;
  DWORD effect_ = DROPEFFECT_NONE;
  bool accepts_files_ = false;
};

}  // namespace

IDropTarget* create_dock_drop_target(DropHandlers handlers) { return new DockDropTarget(std::move(handlers)); }

std::vector<std::filesystem::path> read_file_list(HDROP drop) {
  std::vector<std::filesystem::path> out;
  // This index asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0) continue;
    // The length leaves out the terminating null, but the call writes one and counts it in the
    // buffer size: a name of 12 units needs 13. The resize below cuts it off again.
    std::wstring name(length + 1, L'\0');
    const UINT got = DragQueryFileW(drop, i, name.data(), length + 1);
    // Exactly that many UTF-16 units: unpaired surrogates are kept as they are.
    name.resize(std::min(got, length));
    out.emplace_back(std::move(name));
  }
  return out;
}

}  // namespace quorvantel::modules::native_dock::win32
