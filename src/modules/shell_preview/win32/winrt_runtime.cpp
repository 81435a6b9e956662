/*
 * Binds the Windows Runtime entry points at run time and builds the few helpers that rest on them.
 * A class name first becomes an HString, which also checks that the entry points exist, and is
 * then passed on to fetch a factory or create an instance. The second half supplies the handler
 * that turns an asynchronous completion into an event a thread can block on. The table of
 * functions is shared by the whole process and is read-only once filled.
 */
#include "modules/shell_preview/win32/winrt_runtime.hpp"

#include <atomic>
#include <new>

namespace quorvantel::modules::shell_preview::win32 {

namespace {

using GetFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using ActivateFn = HRESULT(WINAPI*)(HSTRING, IInspectable**);
using CreateStringFn = HRESULT(WINAPI*)(LPCWSTR, UINT32, HSTRING*);
using DeleteStringFn = HRESULT(WINAPI*)(HSTRING);

struct Runtime {
  GetFactoryFn get_factory = nullptr;
  ActivateFn activate = nullptr;
  CreateStringFn create_string = nullptr;
  DeleteStringFn delete_string = nullptr;
  // A partly filled table counts as no runtime at all, so callers test this once and not each
  // pointer.
  bool complete() const { return get_factory && activate && create_string && delete_string; }
};

template <class Fn>
Fn lookup(HMODULE module, const char* name) {
  // Through void*: a function pointer of one type is never called as another.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once for the process and kept: the module stays mapped for the process's life.
const Runtime& runtime() {
  // The static is initialized once, even with several threads arriving together. A failed load is
  // kept as well: the empty table is returned from then on, with no second try.
  static const Runtime loaded = [] {
    Runtime r;
    // The flag limits the search to the system directory, so a combase.dll beside the program
    // isn't picked up.
    const HMODULE combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (combase == nullptr) return r;
    r.get_factory = lookup<GetFactoryFn>(combase, "RoGetActivationFactory");
    r.activate = lookup<ActivateFn>(combase, "RoActivateInstance");
    r.create_string = lookup<CreateStringFn>(combase, "WindowsCreateString");
    r.delete_string = lookup<DeleteStringFn>(combase, "WindowsDeleteString");
    return r;
  }();
  return loaded;
}

// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND): the runtime's functions are missing.
const HRESULT runtime_missing = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);

const GUID agile_object_iid = abi::to_guid(winrt::iid::agile_object);

}  // namespace

HString::~HString() {
  if (value_ != nullptr && runtime().delete_string != nullptr) runtime().delete_string(value_);
}

HRESULT HString::assign(std::wstring_view text) {
  const Runtime& r = runtime();
  if (!r.complete()) return runtime_missing;
  if (value_ != nullptr) r.delete_string(value_);
  // Cleared before the new string is created, so a failing create can't leave the deleted handle
  // for the destructor to delete again.
  value_ = nullptr;
  return r.create_string(text.data(), static_cast<UINT32>(text.size()), &value_);
}

HRESULT get_activation_factory(std::wstring_view class_name, const GUID& iid, void** factory) {
  *factory = nullptr;
  HString name;
  if (const HRESULT hr = name.assign(class_name); FAILED(hr)) return hr;
  // Needs no check of the pointer: assign succeeds only when the table is complete.
  return runtime().get_factory(name.get(), iid, factory);
}

HRESULT activate_instance(std::wstring_view class_name, IInspectable** instance) {
  *instance = nullptr;
  HString name;
  if (const HRESULT hr = name.assign(class_name); FAILED(hr)) return hr;
  return runtime().activate(name.get(), instance);
}

// The completion handler: a free-threaded COM object that signals an event once the
// operation calls it. Its own references keep it alive however late the call comes.
class CompletionSignal final : public abi::ICompletedHandler {
 public:
  // Manual reset and initially unset: a completion that arrives before the wait begins stays
  // recorded.
  explicit CompletionSignal(const GUID& iid) : iid_(iid), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CompletionSignal() {
    if (done_ != nullptr) CloseHandle(done_);
  }
  CompletionSignal(const CompletionSignal&) = delete;
  CompletionSignal& operator=(const CompletionSignal&) = delete;

  bool usable() const { return done_ != nullptr; }
  HANDLE done() const { return done_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Answering to the agile identifier tells COM that the object may be called directly from any
    // apartment, without a proxy.
    if (IsEqualGUID(riid, iid_) || IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, agile_object_iid)) {
      AddRef();
      *out = static_cast<abi::ICompletedHandler*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // Any status wakes the waiter, failure and cancellation included.
  HRESULT STDMETHODCALLTYPE Invoke(IInspectable*, abi::AsyncStatus) override {
    SetEvent(done_);
    return S_OK;
  }

 private:
  GUID iid_;
  HANDLE done_;
  // Starts at 1, the reference of whoever created the object.
  std::atomic<ULONG> references_{1};
};

// Both outputs point to one object and share its single reference, so it must be released through
// one of them only. On failure neither is written.
HRESULT make_completion_signal(const GUID& handler_iid, CompletionSignal** signal, abi::ICompletedHandler** handler) {
  auto* made = new (std::nothrow) CompletionSignal(handler_iid);
  if (made == nullptr) return E_OUTOFMEMORY;
  if (!made->usable()) {
    // Read before Release, since destroying the object may overwrite the thread's last error.
    const DWORD error = GetLastError();
    made->Release();
    return HRESULT_FROM_WIN32(error);
  }
  *signal = made;
  *handler = made;
  return S_OK;
}

void wait_and_release(CompletionSignal* signal) {
  WaitForSingleObject(signal->done(), INFINITE);
  // Drops only the creator's reference; the event closes once the operation has let go of the
  // handler too.
  signal->Release();
}

}  // namespace quorvantel::modules::shell_preview::win32
