#pragma once
// Reaching the Windows Runtime without its import libraries: the activation and string
// functions are looked up in the system's combase.dll (absent or incomplete, as under wine,
// every call fails with a plain HRESULT), and operations are waited on with a completion
// handler of our own.

#include <windows.h>
#include <hstring.h>
#include <inspectable.h>

#include <string_view>

#include "platform/win32/com.hpp"
#include "modules/shell_preview/win32/winrt_abi.hpp"

namespace quorvantel::modules::shell_preview::win32 {

// An owned HSTRING.
class HString {
 public:
  HString() = default;
  ~HString();
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;

  // Fails (the HRESULT) when the runtime is unavailable.
  HRESULT assign(std::wstring_view text);
  HSTRING get() const { return value_; }

 private:
  HSTRING value_ = nullptr;
};

// The activation factory of a runtime class, asked for one of its interfaces.
HRESULT get_activation_factory(std::wstring_view class_name, const GUID& iid, void** factory);
// A new instance of a runtime class through its default constructor.
HRESULT activate_instance(std::wstring_view class_name, IInspectable** instance);

// Blocks until the operation has completed (in any state); the handler answers to
// `handler_iid`, the delegate identifier of that operation's instance. The result is the
// failure to install the handler, else S_OK: the outcome comes from GetResults.
template <class Operation>
HRESULT wait_for(Operation* operation, const GUID& handler_iid);

// Non-template core of wait_for.
class CompletionSignal;
HRESULT make_completion_signal(const GUID& handler_iid, CompletionSignal** signal, abi::ICompletedHandler** handler);
void wait_and_release(CompletionSignal* signal);

template <class Operation>
HRESULT wait_for(Operation* operation, const GUID& handler_iid) {
  CompletionSignal* signal = nullptr;
  abi::ICompletedHandler* handler = nullptr;
  if (const HRESULT hr = make_completion_signal(handler_iid, &signal, &handler); FAILED(hr)) return hr;
  const HRESULT hr = operation->put_Completed(handler);
  if (FAILED(hr)) {
    handler->Release();
    return hr;
  }
  wait_and_release(signal);
  return S_OK;
}

}  // namespace quorvantel::modules::shell_preview::win32
