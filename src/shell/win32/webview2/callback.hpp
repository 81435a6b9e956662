#pragma once
// Our side of the runtime's completion and event handlers: a reference-counted object whose
// Invoke runs a function. Nothing thrown leaves Invoke (the runtime is C code calling us).

#include <atomic>
#include <functional>
#include <utility>

#include "log/log.hpp"
#include "shell/win32/webview2/webview2.hpp"

namespace quorvantel::shell::webview2 {

template <class Iface, class A, class B>
class Callback {
 public:
  using Fn = std::function<HRESULT(A, B)>;

  // A new handler holding one reference, which the caller hands on or releases.
  static Iface* make(const GUID& iid, Fn fn) {
    auto* callback = new Callback(iid, std::move(fn));
    return reinterpret_cast<Iface*>(&callback->head_);
  }

 private:
  using Vtbl = typename Iface::Vtbl;
  struct Head {
    const Vtbl* lpVtbl;
    Callback* owner;
  };

  Callback(const GUID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) { head_ = {&kVtbl, this}; }

  static Callback* of(Iface* iface) { return reinterpret_cast<Head*>(iface)->owner; }

  static HRESULT STDMETHODCALLTYPE query(Iface* iface, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (same_iid(iid, kIidUnknown) || same_iid(iid, of(iface)->iid_)) {
      *out = iface;
      add_ref(iface);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Iface* iface) { return ++of(iface)->refs_; }
  static ULONG STDMETHODCALLTYPE drop(Iface* iface) {
    Callback* self = of(iface);
    const ULONG left = --self->refs_;
    if (left == 0) delete self;
    return left;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Iface* iface, A a, B b) {
    // Held for the call: the function may remove this very handler from the runtime.
    add_ref(iface);
    HRESULT hr = E_FAIL;
    try {
      hr = of(iface)->fn_(a, b);
    } catch (...) {
      log::error("quorvantel_lib::shell::webview", "webview: a runtime callback threw");
    }
    drop(iface);
    return hr;
  }

  static constexpr Vtbl kVtbl{{&query, &add_ref, &drop}, &invoke};

  Head head_{};
  std::atomic<ULONG> refs_{1};
  GUID iid_;
  Fn fn_;
};

}  // namespace quorvantel::shell::webview2
