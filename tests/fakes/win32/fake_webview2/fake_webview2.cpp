// The stand-in runtime (see fake_webview2.hpp). Objects are plain structs whose first member
// is the table pointer, as the runtime's are; each keeps its own reference count.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/win32/webview2/webview2.hpp"

namespace wv = quorvantel::shell::webview2;

namespace {

// Passing -1 as the length makes the returned count include the terminator, so L"ab" gives n = 3
// and a string of 2. The second call then writes all 3 bytes, the last one landing on the string's
// own terminator. A null pointer, an empty string and a failed conversion (n = 0) each come back
// as an empty string.
std::string narrow(const wchar_t* w) {
  if (w == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// Strings handed out through the interfaces come from the COM task allocator, because the receiver
// frees them with CoTaskMemFree. The extra element holds the terminator that c_str() supplies.
LPWSTR copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
  return out;
}

struct State {
  std::vector<std::string> log;
  long live = 0;
  HRESULT environment_failure = S_OK;
  int environments = 0;  // made so far: each is named by its number
  // A view's position here is the index the tests pass in. Slots are set to null and not erased,
  // so the other views keep their indexes.
  std::vector<struct FakeWebView*> views;  // by creation; null once gone
  std::map<UINT_PTR, std::function<void()>> later;
};
State g;

void note(std::string line) { g.log.push_back(std::move(line)); }

// Runs `task` from the thread's message loop.
void later(std::function<void()> task) {
  // With no window given, SetTimer picks a fresh id, and the callback runs only when this thread
  // dispatches messages. Storing the task after the timer has started is therefore in time, even
  // with a delay of 0.
  const UINT_PTR id = SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
    // Timers repeat, so this one is killed before its single run.
    KillTimer(nullptr, id);
    auto it = g.later.find(id);
    if (it == g.later.end()) return;
    // The task is moved out and its entry erased before it runs. A task may schedule another one,
    // and if the system handed out the same id again, a later erase would remove the new entry.
    auto task = std::move(it->second);
    g.later.erase(it);
    task();
  });
  g.later[id] = std::move(task);
}

// The common head of the fake objects. An interface pointer is the object's own address, so vtbl
// has to stay the first member and nothing here may be virtual: a virtual function would put the
// compiler's table pointer in front of it.
struct Object {
  const void* vtbl;
  // Starts at 1: whoever makes the object owns that reference and must release it or hand it on.
  std::atomic<long> refs{1};
  std::vector<GUID> iids;
  // Filled in by make() after construction, since only there the concrete type is known. Until
  // then the count must not fall to zero.
  void (*destroy)(Object*) = nullptr;
  explicit Object(const void* v, std::vector<GUID> ids) : vtbl(v), iids(std::move(ids)) { ++g.live; }
};

template <class T>
Object* obj(T* p) {
  // Works only for pointers to objects made here, as it merely reinterprets the address. A pointer
  // implemented elsewhere would have its memory read as an Object.
  return reinterpret_cast<Object*>(p);
}

ULONG add_ref(Object* o) { return ++o->refs; }
ULONG release(Object* o) {
  // The result is kept in a local because the object may be gone after destroy, so its count can't
  // be read again for the return value.
  const long left = --o->refs;
  if (left == 0) {
    --g.live;
    o->destroy(o);
  }
  return static_cast<ULONG>(left);
}
// Answers with the same address for each interface the object lists. A table serving two
// interfaces must therefore begin with the slots of the older one, as Settings3 and Controller2 do
// by embedding the base table. A successful query adds a reference that the caller has to release.
HRESULT query(Object* o, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  const bool known = wv::same_iid(iid, wv::kIidUnknown) ||
                     std::any_of(o->iids.begin(), o->iids.end(), [&](const GUID& g) { return wv::same_iid(iid, g); });
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = o;
  add_ref(o);
  return S_OK;
}

// The three IUnknown slots, made once per interface type because each table wants its own type of
// self pointer. All of them end in the shared functions above.
template <class Self>
constexpr wv::UnknownSlots<Self> kUnknown = {
    [](Self* s, REFIID iid, void** out) -> HRESULT { return query(obj(s), iid, out); },
    [](Self* s) -> ULONG { return add_ref(obj(s)); },
    [](Self* s) -> ULONG { return release(obj(s)); },
};

// Every slot not set below answers E_NOTIMPL.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }
template <class Vtbl>
Vtbl unset() {
  // The table is treated as a plain array of pointers, so it may hold nothing but function
  // pointers. The tables below start from this and then set the slots the fake supports, so that
  // an unexpected call gets an error code and not a jump through garbage.
  Vtbl v;
  void* fill = reinterpret_cast<void*>(&not_implemented);
  auto* slots = reinterpret_cast<void**>(&v);
  for (std::size_t i = 0; i < sizeof(Vtbl) / sizeof(void*); ++i) slots[i] = fill;
  return v;
}

template <class T, class... Args>
T* make(Args&&... args) {
  auto* t = new T(std::forward<Args>(args)...);
  // Deletes as T, so that the derived destructor runs and lets go of what the object owns.
  // Deleting through Object would skip it, as Object has no virtual destructor.
  t->destroy = [](Object* o) { delete reinterpret_cast<T*>(o); };
  return t;
}

// A handler of ours the fake holds.
template <class H>
struct Held {
  H* handler = nullptr;
  std::int64_t token = 0;
};
// Counts the references taken through hold() and not yet given back through drop(). Completions
// waiting in the message loop take theirs with a direct AddRef, so they don't show up here.
long g_held = 0;
template <class H>
void hold(H* h) {
  h->lpVtbl->unknown.AddRef(h);
  ++g_held;
}
template <class H>
void drop(H*& h) {
  // The pointer is taken by reference and cleared, so dropping the same slot twice releases only
  // once.
  if (h != nullptr) {
    h->lpVtbl->unknown.Release(h);
    --g_held;
    h = nullptr;
  }
}

// ---- settings ----
struct FakeSettings : Object {
  // Only declared here, as in the structs below: the definition needs the address of the table,
  // which comes after the struct.
  FakeSettings();
};
// Defines one setter that only logs. Turning scripts off, for example, adds the line "settings
// IsScriptEnabled 0", and any non-zero BOOL is written as 1.
#define QV_FAKE_PUT(name)                                                     \
  v.settings.put_##name = [](wv::Settings3*, BOOL on) -> HRESULT {            \
    note(std::string("settings " #name " ") + (on ? "1" : "0"));              \
    return S_OK;                                                              \
  }
const wv::Settings3Vtbl kSettings = [] {
  auto v = unset<wv::Settings3Vtbl>();
  v.settings.unknown = kUnknown<wv::Settings3>;
  QV_FAKE_PUT(IsScriptEnabled);
  QV_FAKE_PUT(IsWebMessageEnabled);
  QV_FAKE_PUT(AreDefaultScriptDialogsEnabled);
  QV_FAKE_PUT(IsStatusBarEnabled);
  QV_FAKE_PUT(AreDevToolsEnabled);
  QV_FAKE_PUT(AreDefaultContextMenusEnabled);
  QV_FAKE_PUT(AreHostObjectsAllowed);
  QV_FAKE_PUT(IsZoomControlEnabled);
  QV_FAKE_PUT(IsBuiltInErrorPageEnabled);
  // Written out by hand because this slot belongs to the outer Settings3 table, while the macro
  // fills the embedded base table.
  v.put_AreBrowserAcceleratorKeysEnabled = [](wv::Settings3*, BOOL on) -> HRESULT {
    note(std::string("settings AreBrowserAcceleratorKeysEnabled ") + (on ? "1" : "0"));
    return S_OK;
  };
  return v;
}();
#undef QV_FAKE_PUT
FakeSettings::FakeSettings() : Object(&kSettings, {wv::kIidSettings, wv::kIidSettings3}) {}

// ---- event arguments ----
struct FakeNavigationArgs : Object {
  std::wstring uri;
  // Written by the handler through put_Cancel and read back by fake_wv2_navigation once the
  // handler has returned.
  BOOL cancel = FALSE;
  FakeNavigationArgs();
};
const wv::NavigationStartingArgsVtbl kNavigationArgs = [] {
  auto v = unset<wv::NavigationStartingArgsVtbl>();
  v.unknown = kUnknown<wv::NavigationStartingArgs>;
  v.get_Uri = [](wv::NavigationStartingArgs* a, LPWSTR* out) -> HRESULT {
    *out = copy(reinterpret_cast<FakeNavigationArgs*>(a)->uri);
    return S_OK;
  };
  v.get_Cancel = [](wv::NavigationStartingArgs* a, BOOL* out) -> HRESULT {
    *out = reinterpret_cast<FakeNavigationArgs*>(a)->cancel;
    return S_OK;
  };
  v.put_Cancel = [](wv::NavigationStartingArgs* a, BOOL on) -> HRESULT {
    reinterpret_cast<FakeNavigationArgs*>(a)->cancel = on;
    return S_OK;
  };
  return v;
}();
FakeNavigationArgs::FakeNavigationArgs() : Object(&kNavigationArgs, {wv::kIidNavigationStartingArgs}) {}

struct FakeNewWindowArgs : Object {
  std::wstring uri;
  // Carries the handler's answer back to fake_wv2_new_window in the same way as cancel above.
  BOOL handled = FALSE;
  FakeNewWindowArgs();
};
const wv::NewWindowRequestedArgsVtbl kNewWindowArgs = [] {
  auto v = unset<wv::NewWindowRequestedArgsVtbl>();
  v.unknown = kUnknown<wv::NewWindowRequestedArgs>;
  v.get_Uri = [](wv::NewWindowRequestedArgs* a, LPWSTR* out) -> HRESULT {
    *out = copy(reinterpret_cast<FakeNewWindowArgs*>(a)->uri);
    return S_OK;
  };
  v.put_Handled = [](wv::NewWindowRequestedArgs* a, BOOL on) -> HRESULT {
    reinterpret_cast<FakeNewWindowArgs*>(a)->handled = on;
    return S_OK;
  };
  v.get_Handled = [](wv::NewWindowRequestedArgs* a, BOOL* out) -> HRESULT {
    *out = reinterpret_cast<FakeNewWindowArgs*>(a)->handled;
    return S_OK;
  };
  return v;
}();
FakeNewWindowArgs::FakeNewWindowArgs() : Object(&kNewWindowArgs, {wv::kIidNewWindowRequestedArgs}) {}

struct FakeMessageArgs : Object {
  std::wstring source, text;
  FakeMessageArgs();
};
const wv::WebMessageReceivedArgsVtbl kMessageArgs = [] {
  auto v = unset<wv::WebMessageReceivedArgsVtbl>();
  v.unknown = kUnknown<wv::WebMessageReceivedArgs>;
  v.get_Source = [](wv::WebMessageReceivedArgs* a, LPWSTR* out) -> HRESULT {
    *out = copy(reinterpret_cast<FakeMessageArgs*>(a)->source);
    return S_OK;
  };
  v.TryGetWebMessageAsString = [](wv::WebMessageReceivedArgs* a, LPWSTR* out) -> HRESULT {
    *out = copy(reinterpret_cast<FakeMessageArgs*>(a)->text);
    return S_OK;
  };
  return v;
}();
FakeMessageArgs::FakeMessageArgs() : Object(&kMessageArgs, {wv::kIidWebMessageReceivedArgs}) {}

struct FakeFailedArgs : Object {
  int kind = 0;
  FakeFailedArgs();
};
const wv::ProcessFailedArgsVtbl kFailedArgs = [] {
  auto v = unset<wv::ProcessFailedArgsVtbl>();
  v.unknown = kUnknown<wv::ProcessFailedArgs>;
  v.get_ProcessFailedKind = [](wv::ProcessFailedArgs* a, int* out) -> HRESULT {
    *out = reinterpret_cast<FakeFailedArgs*>(a)->kind;
    return S_OK;
  };
  return v;
}();
FakeFailedArgs::FakeFailedArgs() : Object(&kFailedArgs, {wv::kIidProcessFailedArgs}) {}

// ---- resources ----
struct FakeRequest : Object {
  std::wstring uri;
  FakeRequest();
};
const wv::WebResourceRequestVtbl kRequest = [] {
  auto v = unset<wv::WebResourceRequestVtbl>();
  v.unknown = kUnknown<wv::WebResourceRequest>;
  v.get_Uri = [](wv::WebResourceRequest* r, LPWSTR* out) -> HRESULT {
    *out = copy(reinterpret_cast<FakeRequest*>(r)->uri);
    return S_OK;
  };
  return v;
}();
FakeRequest::FakeRequest() : Object(&kRequest, {wv::kIidWebResourceRequest}) {}

struct FakeResponse : Object {
  // An owned reference: taken in CreateWebResourceResponse and given back in the destructor. It
  // may be null for a response without a body.
  IStream* content = nullptr;
  int status = 0;
  std::string reason, headers;
  FakeResponse();
  ~FakeResponse() {
    if (content != nullptr) content->Release();
  }
};
const wv::WebResourceResponseVtbl kResponse = [] {
  auto v = unset<wv::WebResourceResponseVtbl>();
  v.unknown = kUnknown<wv::WebResourceResponse>;
  v.get_Content = [](wv::WebResourceResponse* r, IStream** out) -> HRESULT {
    *out = reinterpret_cast<FakeResponse*>(r)->content;
    // The caller gets a reference of its own, so the stream outlives the response if the caller
    // keeps it.
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  };
  v.get_StatusCode = [](wv::WebResourceResponse* r, int* out) -> HRESULT {
    *out = reinterpret_cast<FakeResponse*>(r)->status;
    return S_OK;
  };
  return v;
}();
FakeResponse::FakeResponse() : Object(&kResponse, {wv::kIidWebResourceResponse}) {}

struct FakeResourceArgs : Object {
  // Takes over the reference that make() starts with, so fake_wv2_request releases only the
  // arguments and the request goes with them.
  FakeRequest* request = nullptr;
  FakeResponse* response = nullptr;
  FakeResourceArgs();
  ~FakeResourceArgs() {
    if (request != nullptr) release(request);
    if (response != nullptr) release(response);
  }
};
const wv::WebResourceRequestedArgsVtbl kResourceArgs = [] {
  auto v = unset<wv::WebResourceRequestedArgsVtbl>();
  v.unknown = kUnknown<wv::WebResourceRequestedArgs>;
  v.get_Request = [](wv::WebResourceRequestedArgs* a, wv::WebResourceRequest** out) -> HRESULT {
    auto* self = reinterpret_cast<FakeResourceArgs*>(a);
    add_ref(self->request);
    *out = reinterpret_cast<wv::WebResourceRequest*>(self->request);
    return S_OK;
  };
  v.put_Response = [](wv::WebResourceRequestedArgs* a, wv::WebResourceResponse* response) -> HRESULT {
    auto* self = reinterpret_cast<FakeResourceArgs*>(a);
    // The new response is retained before the old one is released. If a handler sets the same
    // response again while only this object holds it, the count goes 1, 2, 1; the other order
    // would reach 0 and destroy it.
    if (response != nullptr) add_ref(obj(response));
    if (self->response != nullptr) release(self->response);
    // Only responses made by this fake's CreateWebResourceResponse may be passed in, because the
    // pointer is read as a FakeResponse from here on.
    self->response = reinterpret_cast<FakeResponse*>(response);
    return S_OK;
  };
  return v;
}();
FakeResourceArgs::FakeResourceArgs() : Object(&kResourceArgs, {wv::kIidWebResourceRequestedArgs}) {}

// ---- web view ----
struct FakeWebView : Object {
  FakeSettings* settings = make<FakeSettings>();
  std::wstring source;
  // Starts at 1 so that no token handed out equals the 0 of an empty slot. The five events share
  // the counter, which keeps a token of one event from matching the handler of another.
  std::int64_t next_token = 1;
  Held<wv::NavigationStartingHandler> navigation;
  Held<wv::NewWindowRequestedHandler> new_window;
  Held<wv::WebMessageReceivedHandler> message;
  Held<wv::WebResourceRequestedHandler> resource;
  Held<wv::ProcessFailedHandler> failed;
  std::size_t index = 0;
  FakeWebView();
  ~FakeWebView() {
    // Handlers still registered are released with the view, so a view that goes away without the
    // remove calls leaves nothing in g_held.
    drop(navigation.handler);
    drop(new_window.handler);
    drop(message.handler);
    drop(resource.handler);
    drop(failed.handler);
    release(settings);
    g.views[index] = nullptr;
  }
};

template <class H>
HRESULT add_handler(Held<H>& slot, FakeWebView* w, H* handler, wv::EventToken* token) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  // Each event has room for one handler, and a second add replaces the first. With tokens 1 and 2
  // given out in turn, only 2 still removes anything.
  drop(slot.handler);
  hold(handler);
  slot.handler = handler;
  slot.token = w->next_token++;
  token->value = slot.token;
  return S_OK;
}
template <class H>
HRESULT remove_handler(Held<H>& slot, wv::EventToken token) {
  // An outdated or unknown token is ignored and still answered with S_OK.
  if (slot.handler != nullptr && slot.token == token.value) drop(slot.handler);
  return S_OK;
}

FakeWebView* web_of(wv::WebView* w) { return reinterpret_cast<FakeWebView*>(w); }

const wv::WebViewVtbl kWebView = [] {
  auto v = unset<wv::WebViewVtbl>();
  v.unknown = kUnknown<wv::WebView>;
  v.get_Settings = [](wv::WebView* w, wv::Settings** out) -> HRESULT {
    add_ref(web_of(w)->settings);
    *out = reinterpret_cast<wv::Settings*>(web_of(w)->settings);
    return S_OK;
  };
  v.get_Source = [](wv::WebView* w, LPWSTR* out) -> HRESULT {
    *out = copy(web_of(w)->source);
    return S_OK;
  };
  // Only records the address; no event follows. A test that wants NavigationStarting fires it with
  // fake_wv2_navigation.
  v.Navigate = [](wv::WebView* w, LPCWSTR uri) -> HRESULT {
    web_of(w)->source = uri;
    note("navigate " + narrow(uri));
    return S_OK;
  };
  v.add_NavigationStarting = [](wv::WebView* w, wv::NavigationStartingHandler* h, wv::EventToken* t) -> HRESULT {
    return add_handler(web_of(w)->navigation, web_of(w), h, t);
  };
  v.remove_NavigationStarting = [](wv::WebView* w, wv::EventToken t) -> HRESULT {
    return remove_handler(web_of(w)->navigation, t);
  };
  v.add_ProcessFailed = [](wv::WebView* w, wv::ProcessFailedHandler* h, wv::EventToken* t) -> HRESULT {
    return add_handler(web_of(w)->failed, web_of(w), h, t);
  };
  v.remove_ProcessFailed = [](wv::WebView* w, wv::EventToken t) -> HRESULT {
    return remove_handler(web_of(w)->failed, t);
  };
  // The completion arrives later with the id "1", whatever the script. A null handler is accepted
  // and simply gets no completion.
  v.AddScriptToExecuteOnDocumentCreated = [](wv::WebView*, LPCWSTR script, wv::AddScriptCompletedHandler* h) -> HRESULT {
    note("script " + narrow(script));
    if (h != nullptr) {
      // The handler must live until the message loop reaches the task, by which time the caller
      // may have released it. The task gives this reference back after Invoke.
      h->lpVtbl->unknown.AddRef(h);
      later([h] {
        h->lpVtbl->Invoke(h, S_OK, L"1");
        h->lpVtbl->unknown.Release(h);
      });
    }
    return S_OK;
  };
  v.Reload = [](wv::WebView*) -> HRESULT {
    note("reload");
    return S_OK;
  };
  v.PostWebMessageAsString = [](wv::WebView*, LPCWSTR text) -> HRESULT {
    note("post " + narrow(text));
    return S_OK;
  };
  v.add_WebMessageReceived = [](wv::WebView* w, wv::WebMessageReceivedHandler* h, wv::EventToken* t) -> HRESULT {
    return add_handler(web_of(w)->message, web_of(w), h, t);
  };
  v.remove_WebMessageReceived = [](wv::WebView* w, wv::EventToken t) -> HRESULT {
    return remove_handler(web_of(w)->message, t);
  };
  v.add_NewWindowRequested = [](wv::WebView* w, wv::NewWindowRequestedHandler* h, wv::EventToken* t) -> HRESULT {
    return add_handler(web_of(w)->new_window, web_of(w), h, t);
  };
  v.remove_NewWindowRequested = [](wv::WebView* w, wv::EventToken t) -> HRESULT {
    return remove_handler(web_of(w)->new_window, t);
  };
  v.add_WebResourceRequested = [](wv::WebView* w, wv::WebResourceRequestedHandler* h, wv::EventToken* t) -> HRESULT {
    return add_handler(web_of(w)->resource, web_of(w), h, t);
  };
  v.remove_WebResourceRequested = [](wv::WebView* w, wv::EventToken t) -> HRESULT {
    return remove_handler(web_of(w)->resource, t);
  };
  // Filters are logged and not applied: fake_wv2_request reaches the handler for any address.
  v.AddWebResourceRequestedFilter = [](wv::WebView*, LPCWSTR uri, int context) -> HRESULT {
    note("filter " + narrow(uri) + " " + std::to_string(context));
    return S_OK;
  };
  return v;
}();
FakeWebView::FakeWebView() : Object(&kWebView, {wv::kIidWebView}) {
  // The index is the number of views made before this one, and it never changes afterwards.
  index = g.views.size();
  g.views.push_back(this);
}

// ---- controller ----
struct FakeController : Object {
  // The view is made together with its controller, so creating a controller is what adds an entry
  // to g.views. The starting reference belongs to the controller until Close or the destructor.
  FakeWebView* web = make<FakeWebView>();
  FakeController();
  ~FakeController() {
    if (web != nullptr) release(web);
  }
};
FakeController* controller_of(wv::Controller* c) { return reinterpret_cast<FakeController*>(c); }
const wv::Controller2Vtbl kController = [] {
  auto v = unset<wv::Controller2Vtbl>();
  v.controller.unknown = kUnknown<wv::Controller>;
  v.controller.put_IsVisible = [](wv::Controller*, BOOL on) -> HRESULT {
    note(std::string("visible ") + (on ? "1" : "0"));
    return S_OK;
  };
  v.controller.put_Bounds = [](wv::Controller*, RECT r) -> HRESULT {
    note("bounds " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom));
    return S_OK;
  };
  v.controller.MoveFocus = [](wv::Controller*, int) -> HRESULT { return S_OK; };
  v.controller.NotifyParentWindowPositionChanged = [](wv::Controller*) -> HRESULT { return S_OK; };
  // Releases only the controller's own reference. A view the shell still holds stays alive, with
  // its handlers, and can still receive events. Clearing the pointer makes a second Close just
  // another log line and keeps the destructor from releasing again.
  v.controller.Close = [](wv::Controller* c) -> HRESULT {
    note("close");
    // A closed controller lets go of its web view, as the runtime's does.
    if (auto*& web = controller_of(c)->web; web != nullptr) {
      release(web);
      web = nullptr;
    }
    return S_OK;
  };
  v.controller.get_CoreWebView2 = [](wv::Controller* c, wv::WebView** out) -> HRESULT {
    FakeWebView* web = controller_of(c)->web;
    // Reached once the controller has been closed; the out parameter is then left as it was.
    if (web == nullptr) return E_UNEXPECTED;
    add_ref(web);
    *out = reinterpret_cast<wv::WebView*>(web);
    return S_OK;
  };
  // The log gives alpha first: opaque red is written as "background 255,255,0,0".
  v.put_DefaultBackgroundColor = [](wv::Controller2*, wv::Color c) -> HRESULT {
    note("background " + std::to_string(c.a) + "," + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
         std::to_string(c.b));
    return S_OK;
  };
  return v;
}();
FakeController::FakeController() : Object(&kController, {wv::kIidController, wv::kIidController2}) {}

// ---- environment ----
struct FakeEnvironment : Object {
  FakeEnvironment();
  // The first environment after a load or a reset is number 1. Destroying one doesn't lower the
  // count, so numbers aren't reused in between.
  int number = ++g.environments;
};
const wv::EnvironmentVtbl kEnvironment = [] {
  auto v = unset<wv::EnvironmentVtbl>();
  v.unknown = kUnknown<wv::Environment>;
  v.CreateCoreWebView2Controller = [](wv::Environment* self, HWND parent, wv::ControllerCompletedHandler* h) -> HRESULT {
    // Bad arguments are refused at once: nothing is logged and no completion follows.
    if (h == nullptr || parent == nullptr) return E_INVALIDARG;
    // Named by the environment it came from: all windows of one program share one.
    note("controller of environment " + std::to_string(reinterpret_cast<FakeEnvironment*>(self)->number));
    h->lpVtbl->unknown.AddRef(h);
    later([h] {
      auto* controller = make<FakeController>();
      h->lpVtbl->Invoke(h, S_OK, reinterpret_cast<wv::Controller*>(controller));
      // Gives up the starting reference once the handler has returned. The handler must have added
      // its own, or the controller and its view are destroyed here.
      release(controller);
      h->lpVtbl->unknown.Release(h);
    });
    return S_OK;
  };
  v.CreateWebResourceResponse = [](wv::Environment*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                   wv::WebResourceResponse** out) -> HRESULT {
    auto* r = make<FakeResponse>();
    r->content = content;
    // The response keeps the stream beyond this call, so it takes its own reference and the caller
    // stays free to release its copy. The response itself goes out with its starting reference,
    // which the caller owns.
    if (content != nullptr) content->AddRef();
    r->status = status;
    r->reason = narrow(reason);
    r->headers = narrow(headers);
    *out = reinterpret_cast<wv::WebResourceResponse*>(r);
    return S_OK;
  };
  return v;
}();
FakeEnvironment::FakeEnvironment() : Object(&kEnvironment, {wv::kIidEnvironment}) {}

// Shared by both entry points. A failure set by the test isn't returned here: the call answers
// S_OK and the handler receives the error later, with a null environment.
HRESULT start_environment(std::string line, wv::EnvironmentCompletedHandler* h) {
  if (h == nullptr) return E_POINTER;
  note(std::move(line));
  h->lpVtbl->unknown.AddRef(h);
  // Read now and captured by value, so changing the setting, or a reset, doesn't alter an
  // environment already on its way.
  const HRESULT failure = g.environment_failure;
  later([h, failure] {
    if (FAILED(failure)) {
      h->lpVtbl->Invoke(h, failure, nullptr);
    } else {
      auto* environment = make<FakeEnvironment>();
      h->lpVtbl->Invoke(h, S_OK, reinterpret_cast<wv::Environment*>(environment));
      release(environment);
    }
    h->lpVtbl->unknown.Release(h);
  });
  return S_OK;
}

// Null for an index out of range as well as for a view that has been destroyed, so the exported
// functions need just one check.
FakeWebView* view(int index) {
  return index >= 0 && static_cast<std::size_t>(index) < g.views.size() ? g.views[index] : nullptr;
}

// Calls a handler the way the runtime does, holding it for the call.
template <class H, class Args>
void fire(FakeWebView* w, H* handler, Args* args) {
  if (handler == nullptr) return;
  // The handler may remove itself, or close its view, during the call, and either can release the
  // slot's reference. This extra one keeps it alive until Invoke returns. The pointer is a local
  // copy, so the drop below leaves the slot alone, and w isn't used after the call because it may
  // be gone.
  hold(handler);
  handler->lpVtbl->Invoke(handler, reinterpret_cast<wv::WebView*>(w), args);
  drop(handler);
}

}  // namespace

// C linkage keeps the names unmangled, since they are looked up as plain text with GetProcAddress.
#define QV_FAKE_EXPORT extern "C" __declspec(dllexport)

QV_FAKE_EXPORT HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data,
                                                                              IUnknown* options,
                                                                              wv::EnvironmentCompletedHandler* h) {
  // A null folder and an empty one look the same in the log, as narrow() turns both into an empty
  // string. The leading words tell which entry point was used.
  return start_environment("environment loader browser=" + narrow(browser_folder) + " user=" + narrow(user_data) +
                               " options=" + (options != nullptr ? "1" : "0"),
                           h);
}

QV_FAKE_EXPORT HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(bool check, int runtime_type,
                                                                                 PCWSTR user_data, IUnknown* options,
                                                                                 wv::EnvironmentCompletedHandler* h) {
  return start_environment("environment internal check=" + std::to_string(check ? 1 : 0) +
                               " runtime=" + std::to_string(runtime_type) + " user=" + narrow(user_data) +
                               " options=" + (options != nullptr ? "1" : "0"),
                           h);
}

// The list of views, the live counts and completions still waiting are left alone. View indexes
// therefore keep growing across tests in one process, while environment numbers start again.
QV_FAKE_EXPORT void __cdecl fake_wv2_reset() {
  g.log.clear();
  g.environment_failure = S_OK;
  g.environments = 0;
}

QV_FAKE_EXPORT int __cdecl fake_wv2_log(char* out, int size) {
  std::string text;
  for (const auto& line : g.log) text += line + "\n";
  if (out != nullptr && size > 0) {
    // Cuts the text to leave room for the terminator. With the single line "reload" the text is 7
    // bytes, so a size of 4 yields "rel" and the return value 7. A null buffer just measures, and
    // the caller then needs one byte more than the result.
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = '\0';
  }
  return static_cast<int>(text.size());
}

// Stays in force for every later environment until it is set again or reset. A success code brings
// back normal creation.
QV_FAKE_EXPORT void __cdecl fake_wv2_fail_environment(HRESULT hr) { g.environment_failure = hr; }

// Destroyed views are counted too, so the newest view has this number minus one as its index.
QV_FAKE_EXPORT int __cdecl fake_wv2_views() { return static_cast<int>(g.views.size()); }

QV_FAKE_EXPORT BOOL __cdecl fake_wv2_navigation(int index, const wchar_t* uri) {
  FakeWebView* w = view(index);
  if (w == nullptr) return FALSE;
  auto* args = make<FakeNavigationArgs>();
  args->uri = uri;
  fire(w, w->navigation.handler, reinterpret_cast<wv::NavigationStartingArgs*>(args));
  // Read before the release, which normally destroys the arguments. Without a handler it is still
  // FALSE, the same answer as for a missing view.
  const BOOL cancel = args->cancel;
  release(args);
  return cancel;
}

QV_FAKE_EXPORT BOOL __cdecl fake_wv2_new_window(int index, const wchar_t* uri) {
  FakeWebView* w = view(index);
  if (w == nullptr) return FALSE;
  auto* args = make<FakeNewWindowArgs>();
  args->uri = uri;
  fire(w, w->new_window.handler, reinterpret_cast<wv::NewWindowRequestedArgs*>(args));
  const BOOL handled = args->handled;
  release(args);
  return handled;
}

// The source is whatever the test passes and isn't tied to the view's current address, so a
// message can be made to come from any page.
QV_FAKE_EXPORT void __cdecl fake_wv2_message(int index, const wchar_t* source, const wchar_t* text) {
  FakeWebView* w = view(index);
  if (w == nullptr) return;
  auto* args = make<FakeMessageArgs>();
  args->source = source;
  args->text = text;
  fire(w, w->message.handler, reinterpret_cast<wv::WebMessageReceivedArgs*>(args));
  release(args);
}

// Gives -1 when there is no view, no handler or no response, and then leaves all the output
// parameters untouched.
QV_FAKE_EXPORT int __cdecl fake_wv2_request(int index, const wchar_t* uri, char* headers, int headers_size, char* body,
                                          int body_size, int* body_length) {
  FakeWebView* w = view(index);
  if (w == nullptr) return -1;
  auto* args = make<FakeResourceArgs>();
  args->request = make<FakeRequest>();
  args->request->uri = uri;
  fire(w, w->resource.handler, reinterpret_cast<wv::WebResourceRequestedArgs*>(args));
  int status = -1;
  if (FakeResponse* r = args->response) {
    status = r->status;
    if (headers != nullptr && headers_size > 0) {
      const std::size_t n = std::min<std::size_t>(r->headers.size(), static_cast<std::size_t>(headers_size - 1));
      std::copy(r->headers.begin(), r->headers.begin() + static_cast<std::ptrdiff_t>(n), headers);
      headers[n] = '\0';
    }
    int total = 0;
    if (r->content != nullptr) {
      LARGE_INTEGER zero{};
      // Whoever filled the stream may have left its position at the end, so reading starts from
      // the beginning.
      r->content->Seek(zero, STREAM_SEEK_SET, nullptr);
      char chunk[4096];
      ULONG got = 0;
      while (SUCCEEDED(r->content->Read(chunk, sizeof chunk, &got)) && got > 0) {
        for (ULONG i = 0; i < got; ++i) {
          // Stores what fits but goes on counting. A body of 5000 bytes with a body_size of 100
          // fills 100 bytes and reports 5000, which shows the caller that it was cut. Unlike the
          // headers, the body gets no terminator.
          if (body != nullptr && total < body_size) body[total] = chunk[i];
          ++total;
        }
      }
    }
    if (body_length != nullptr) *body_length = total;
  }
  release(args);
  return status;
}

QV_FAKE_EXPORT void __cdecl fake_wv2_process_failed(int index, int kind) {
  FakeWebView* w = view(index);
  if (w == nullptr) return;
  auto* args = make<FakeFailedArgs>();
  args->kind = kind;
  fire(w, w->failed.handler, reinterpret_cast<wv::ProcessFailedArgs*>(args));
  release(args);
}

// Comes back to its earlier value once the shell has released all it was given. An open controller
// counts 3 (itself, its view and the view's settings), and each registered handler adds 1.
QV_FAKE_EXPORT long __cdecl fake_wv2_live() { return g.live + g_held; }
