#pragma once
// Small COM helpers: an owning interface pointer, the text of an
// HRESULT, and the per-call apartment.

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <string>
#include <utility>

namespace quorvantel::platform::win32 {

// Owns one reference to a COM interface.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() { reset(); }
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The slot a call fills with a new reference (any old one is released first).
  T** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for an object that implements one interface: created with a reference count of 1,
// deleted when the last reference goes.
template <class Interface, const IID& kInterfaceId>
class ComObject : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kInterfaceId)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  std::atomic<ULONG> references_{1};
};

// "The system's message (0x8007xxxx)", or just the code when the system has no message.
std::string hresult_text(HRESULT hr);

// Initialises COM on this thread in the given mode and undoes it on destruction, but only
// when the initialisation succeeded (also when it was already done in the same mode).
class ComApartment {
 public:
  explicit ComApartment(DWORD mode) : initialised_(SUCCEEDED(CoInitializeEx(nullptr, mode))) {}
  ~ComApartment() {
    if (initialised_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

}  // namespace quorvantel::platform::win32
