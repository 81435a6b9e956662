/*
 * Lets the user drag files out of a window with OLE drag and drop and tells the caller how it
 * ended. A request first passes cheap checks, then OLE is started on the calling thread and a
 * modal loop runs with a data object and a drop source. The shell's own data object is preferred;
 * the class here is the fallback, which builds its file list anew for each request and remembers
 * what a target sets on it. The loop's result, the reported effect and, failing that, the effect
 * stored on the data object give the answer, so the data object must outlive that reading.
 */
#include "platform/win32/file_drag.hpp"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/win32/com.hpp"

namespace quorvantel::platform::win32 {
namespace {

// Takes over one reference without adding to the count and gives it back at scope end. Copying is
// deleted because two owners would release the same reference twice.
template <class Interface>
struct ComRef {
  Interface* p = nullptr;
  ComRef() = default;
  explicit ComRef(Interface* q) : p(q) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() {
    if (p != nullptr) p->Release();
  }
};

// The DROPFILES block: the header, then every name with its terminator, then one more.
HGLOBAL make_file_list(const std::vector<std::filesystem::path>& paths) {
  // The count starts at 1 for the terminator that ends the whole list. Names of 4 and 6 units need
  // 1 + 5 + 7 = 13 units, so 26 bytes after the header.
  std::size_t units = 1;
  for (const auto& p : paths) units += p.native().size() + 1;
  const std::size_t size = sizeof(DROPFILES) + units * sizeof(wchar_t);
  // The zero fill supplies the terminators: the copy loop below writes only characters and steps
  // over one unit after each name. Without it the names would run on into leftover memory.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
  if (header == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  // The offset from the start of the block to the first name; fWide tells the reader that the
  // names are UTF-16.
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* at = reinterpret_cast<wchar_t*>(reinterpret_cast<std::uint8_t*>(header) + sizeof(DROPFILES));
  for (const auto& p : paths) {
    std::memcpy(at, p.native().data(), p.native().size() * sizeof(wchar_t));
    at += p.native().size() + 1;
  }
  // Unlocked before it is handed over; from here the block belongs to the caller.
  GlobalUnlock(memory);
  return memory;
}

HGLOBAL copy_bytes(const std::string& bytes) {
  // A moveable block of size zero would come back already discarded and could not be locked, so
  // empty content asks for one byte.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
  if (memory == nullptr) return nullptr;
  if (void* to = GlobalLock(memory)) {
    if (!bytes.empty()) std::memcpy(to, bytes.data(), bytes.size());
    GlobalUnlock(memory);
  }
  return memory;
}

// Offers the files as CF_HDROP, plus whatever formats were set on it earlier, as global memory and
// content aspect only. CF_HDROP is answered from the paths even when something was set under that
// format.
class FileListDataObject final : public platform::win32::ComObject<IDataObject, IID_IDataObject> {
 public:
  explicit FileListDataObject(std::vector<std::filesystem::path> paths) : paths_(std::move(paths)) {}


  // Each call fills a new block. The medium names no other owner, so the receiver frees it with
  // ReleaseStgMedium; handing out shared memory would let one receiver free it under the next.
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // tymed is a set of bits, so a caller that accepts global memory among other media passes too.
    if ((format->tymed & TYMED_HGLOBAL) == 0 || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    HGLOBAL memory = nullptr;
    if (format->cfFormat == CF_HDROP) {
      memory = make_file_list(paths_);
    } else if (const auto* kept = find(format->cfFormat)) {
      memory = copy_bytes(kept->bytes);
    } else {
      return DV_E_FORMATETC;
    }
    if (memory == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  // Applies the same tests as GetData but allocates nothing, so a yes here can still be followed
  // by E_OUTOFMEMORY there.
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    if ((format->tymed & TYMED_HGLOBAL) == 0 || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
    return format->cfFormat == CF_HDROP || find(format->cfFormat) != nullptr ? S_OK : DV_E_FORMATETC;
  }
  // What is offered does not depend on a target device, so every format is its own canonical form
  // and the device pointer is cleared.
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }
  // Targets tell the source what they did (an optimised move reports no effect but sets the
  // performed one here); HGLOBAL data only.
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr) return DV_E_TYMED;
    std::string bytes;
    if (const void* from = GlobalLock(medium->hGlobal)) {
      // GlobalSize may be larger than the size first asked for, so the kept bytes can have a tail.
      // A reader should ask for at least the size it needs, as performed_effect does.
      bytes.assign(static_cast<const char*>(from), GlobalSize(medium->hGlobal));
      GlobalUnlock(medium->hGlobal);
    }
    // The bytes must be copied by now, since this may free the block. On the error returns above,
    // the medium stays with the caller.
    if (release) ReleaseStgMedium(medium);
    // Setting a format again replaces its bytes, so kept_ holds at most one entry for each format.
    if (auto* kept = find(format->cfFormat)) {
      kept->bytes = std::move(bytes);
    } else {
      kept_.push_back({format->cfFormat, std::move(bytes)});
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    // Only the formats that can be fetched are listed: CF_HDROP first, then the kept ones in the
    // order they were first set.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats{{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
    for (const auto& k : kept_) formats.push_back({k.format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  struct Kept {
    CLIPFORMAT format;
    std::string bytes;
  };
  // The pointer reaches into kept_ and is good only until the next push_back.
  Kept* find(CLIPFORMAT format) {
    for (auto& k : kept_)
      if (k.format == format) return &k;
    return nullptr;
  }

  std::vector<std::filesystem::path> paths_;
  std::vector<Kept> kept_;
};

// Holds no state: each poll is answered from the key state of that moment.
class FileDropSource final : public platform::win32::ComObject<IDropSource, IID_IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    // The window a drag starts from need not have the keyboard focus, so Escape's key message
    // may go to another window: its state counts too.
    if (escape || (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0) return DRAGDROP_S_CANCEL;
    // Reached only when Escape is up, so Escape wins if the button is let go in the same poll.
    return (keys & MK_LBUTTON) != 0 ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// BHID_DataObject, spelled out: not every import library carries it.
constexpr GUID kBindDataObject{0xb8c0bd9f, 0xed24, 0x455c, {0x83, 0xe6, 0xd5, 0x39, 0x0c, 0x4f, 0xe8, 0xc4}};

// The shell's data object for the files; none when the shell gives none (wine's item arrays
// cannot bind one).
IDataObject* shell_data_object(const std::vector<std::filesystem::path>& paths) {
  std::vector<PIDLIST_ABSOLUTE> lists;
  for (const auto& p : paths)
    if (PIDLIST_ABSOLUTE list = ILCreateFromPathW(p.c_str())) lists.push_back(list);
  // A path without an item list has been skipped; null is returned only when none is left.
  if (lists.empty()) return nullptr;
  std::vector<PCIDLIST_ABSOLUTE> views(lists.begin(), lists.end());
  IShellItemArray* array = nullptr;
  const HRESULT made = SHCreateShellItemArrayFromIDLists(static_cast<UINT>(views.size()), views.data(), &array);
  // Freed before the result is looked at, so the failure return below leaks no list.
  for (auto* list : lists) ILFree(list);
  if (FAILED(made) || array == nullptr) return nullptr;
  // Drops the array on each way out; the data object carries a reference of its own, which goes to
  // the caller.
  ComRef<IShellItemArray> held(array);
  IDataObject* data = nullptr;
  if (FAILED(array->BindToHandler(nullptr, kBindDataObject, IID_IDataObject, reinterpret_cast<void**>(&data))))
    return nullptr;
  return data;
}

// Reads the effect a target stored on the data object. No object, no such format or too little
// data all read as DROPEFFECT_NONE.
DWORD performed_effect(IDataObject* data) {
  // Registered once for the process; 0 means the registration failed and is caught below.
  static const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Performed DropEffect"));
  FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (data == nullptr || format == 0 || data->GetData(&wanted, &medium) < 0) return DROPEFFECT_NONE;
  DWORD effect = DROPEFFECT_NONE;
  // The size is checked first because the copy below reads a whole DWORD.
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr && GlobalSize(medium.hGlobal) >= sizeof(DWORD)) {
    if (const void* from = GlobalLock(medium.hGlobal)) {
      std::memcpy(&effect, from, sizeof effect);
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return effect;
}

}  // namespace

IDataObject* create_file_list_data_object(const std::vector<std::filesystem::path>& paths) {
  return new FileListDataObject(paths);
}

IDropSource* create_file_drop_source() { return new FileDropSource(); }

// Anything but a drop, an error code included, reads as cancelled. Move is tested before copy, so
// an effect with both bits set (3) counts as moved, while a bare link effect (4) is refused.
FileDragEnd file_drag_end(HRESULT result, DWORD effect, IDataObject* data) {
  if (result != DRAGDROP_S_DROP) return FileDragEnd::cancelled;
  // An optimised move answers no effect and says what it did on the data object.
  if (effect == DROPEFFECT_NONE) effect = performed_effect(data);
  if ((effect & DROPEFFECT_MOVE) != 0) return FileDragEnd::moved;
  if ((effect & DROPEFFECT_COPY) != 0) return FileDragEnd::copied;
  return FileDragEnd::refused;
}

FileDragEnd run_file_drag(const std::vector<std::filesystem::path>& paths, FileDragActions actions) {
  if (paths.empty()) return FileDragEnd::cancelled;
  IDataObject* data = shell_data_object(paths);
  if (data == nullptr) data = create_file_list_data_object(paths);
  // Takes over the reference. It is released only after the return expression has been evaluated,
  // so file_drag_end can still query the object.
  ComRef<IDataObject> held_data(data);
  ComRef<IDropSource> source(create_file_drop_source());
  const DWORD allowed = actions == FileDragActions::copy ? DROPEFFECT_COPY : DROPEFFECT_COPY | DROPEFFECT_MOVE;
  DWORD effect = DROPEFFECT_NONE;
  const HRESULT result = DoDragDrop(data, source.p, allowed, &effect);
  return file_drag_end(result, effect, data);
}

}  // namespace quorvantel::platform::win32

namespace quorvantel::platform {

// Blocks until the drag is over. The callback runs on this same thread before the return, and not
// at all when an error is returned.
std::expected<void, std::string> start_file_drag(void* window, const std::vector<std::filesystem::path>& paths,
                                                 FileDragActions actions, std::function<void(FileDragEnd)> ended) {
  if (window == nullptr || !IsWindow(static_cast<HWND>(window))) return std::unexpected("no window");
  if (paths.empty()) return std::unexpected("no files");
  // The request crossed the page's process: a button let go meanwhile would drop at once.
  const int button = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
  // GetAsyncKeyState reports physical buttons, which is why the key above depends on the swap
  // setting. The top bit means down right now.
  if ((GetAsyncKeyState(button) & 0x8000) == 0) return std::unexpected("the button is no longer held");
  // DoDragDrop needs OLE on this thread; the count is undone once the loop is over.
  const HRESULT ole = OleInitialize(nullptr);
  // A thread where OLE already runs answers S_FALSE, which passes here and still has to be matched
  // by the OleUninitialize below.
  if (FAILED(ole)) return std::unexpected("OLE is unavailable on this thread");
  const FileDragEnd end = win32::run_file_drag(paths, actions);
  // run_file_drag has released its objects by now. The count is undone before the callback, which
  // therefore cannot rely on this OleInitialize.
  OleUninitialize();
  if (ended) ended(end);
  return {};
}

}  // namespace quorvantel::platform
