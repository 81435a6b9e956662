#pragma once
// A stand-in WebView2 runtime for the tests under wine, built as a DLL from the shell's own
// declarations (so a slip shared by both would pass). It exports both entry points a runtime
// offers and a few functions the tests drive it with. Every call the shell makes is written to
// a log of text lines; events are fired on demand, on the calling thread. Completions (the
// environment, a controller, an added script) arrive later, from the thread's message loop.

#include <windows.h>

#include <type_traits>

namespace quorvantel::fakes::webview2 {

// The exports of the fake, found by name in a loaded copy of it.
struct FakeRuntime {
  void(__cdecl* reset)();                    // empties the log; objects stay
  int(__cdecl* log)(char* out, int size);    // the lines, joined by '\n'; returns the full length
  void(__cdecl* fail_environment)(HRESULT);  // the next environments fail with this
  int(__cdecl* views)();                     // web views made since the DLL was loaded
  BOOL(__cdecl* navigation)(int view, const wchar_t* uri);  // NavigationStarting; true when cancelled
  BOOL(__cdecl* new_window)(int view, const wchar_t* uri);  // NewWindowRequested; true when handled
  void(__cdecl* message)(int view, const wchar_t* source, const wchar_t* text);
  // WebResourceRequested: the status answered (-1: none), its headers and its body.
  int(__cdecl* request)(int view, const wchar_t* uri, char* headers, int headers_size, char* body, int body_size,
                        int* body_length);
  void(__cdecl* process_failed)(int view, int kind);
  long(__cdecl* live)();  // fake objects alive plus references the fake holds on our handlers
};

// The exports of `module`; false when one is missing.
inline bool bind(HMODULE module, FakeRuntime& out) {
  auto get = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
  auto set = [&](auto& slot, const char* name) {
    void* p = get(name);
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(p);
    return p != nullptr;
  };
  return set(out.reset, "fake_wv2_reset") && set(out.log, "fake_wv2_log") &&
         set(out.fail_environment, "fake_wv2_fail_environment") && set(out.views, "fake_wv2_views") &&
         set(out.navigation, "fake_wv2_navigation") && set(out.new_window, "fake_wv2_new_window") &&
         set(out.message, "fake_wv2_message") && set(out.request, "fake_wv2_request") &&
         set(out.process_failed, "fake_wv2_process_failed") && set(out.live, "fake_wv2_live");
}

}  // namespace quorvantel::fakes::webview2
