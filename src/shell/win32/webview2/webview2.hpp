/*
 * Lets the shell call WebView2 objects straight through their function tables and hand its own
 * handler objects to the runtime. An entry point delivers an Environment to a completion handler,
 * the Environment delivers a Controller the same way, and the Controller gives the WebView that
 * settings, scripts, messages and events hang on. Every call names its object twice, once to reach
 * lpVtbl and once as the first argument. Events bring an args object that the handler reads and
 * answers through its own table. The helpers at the end cover reference counts and moving from one
 * interface to another.
 */
#pragma once
// Our own declarations of the part of the WebView2 interface the shell uses; mingw ships no
// SDK. C-style: each interface is a pointer to a table of function pointers, so the slot
// order is the whole contract and every table's size and key offsets are checked below.
//
// Interface ids and method order are taken from the SDK header WebView2.h of the
// Microsoft.Web.WebView2 package (MIDL output of webview2.idl), and checked against the
// bindings generated from the Windows metadata published as the webview2-com-sys crate
// (docs.rs, Microsoft::Web::WebView2::Win32).

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace quorvantel::shell::webview2 {

// The tokens event registrations hand back (EventRegistrationToken).
struct EventToken {
  // Filled in by an add_ call and passed by value to the matching remove_ call, so it has to be
  // kept for as long as the handler may need removing.
  std::int64_t value = 0;
};

// COREWEBVIEW2_COLOR: alpha first.
struct Color {
  // The field order is the memory layout the runtime reads, so an opaque red is {255, 255, 0, 0}.
  // Colours held as red, green, blue, alpha have to be reordered field by field.
  BYTE a;
  BYTE r;
  BYTE g;
  BYTE b;
};
// The struct crosses the call by value, so padding or a wider field would change what the runtime
// receives.
static_assert(sizeof(Color) == 4);

// Goes in as the `context` of AddWebResourceRequestedFilter, so that the URI pattern alone decides
// which requests match.
inline constexpr int kResourceContextAll = 0;  // COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL

// COREWEBVIEW2_PROCESS_FAILED_KIND, the values the shell tells apart.
inline constexpr int kBrowserProcessExited = 0;
// Compared with the int that get_ProcessFailedKind writes. The runtime has further kinds, so code
// that tells these apart also needs a path for a value that is none of the three.
inline constexpr int kRenderProcessExited = 1;
inline constexpr int kRenderProcessUnresponsive = 2;

// A slot the shell never calls; kept for the order.
using Slot = void*;

// The first three slots of every table here, at indexes 0 to 2. Self is the interface type the
// calls take as their object, so passing a different interface's pointer does not compile.
template <class Self>
struct UnknownSlots {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(Self*);
  ULONG(STDMETHODCALLTYPE* Release)(Self*);
};

// Every completion and event handler: IUnknown and one Invoke.
template <class Self, class A, class B>
struct HandlerVtbl {
  // Kept as a nested struct, which adds no space: Invoke lands at index 3, right after Release.
  // Callback fills this table with its own static functions in the same order.
  UnknownSlots<Self> unknown;
  HRESULT(STDMETHODCALLTYPE* Invoke)(Self*, A, B);
};

// Declared ahead because the handlers and tables below name one another through pointers; a
// pointer needs no complete type.
struct Environment;
struct Controller;
struct Controller2;
struct WebView;
struct Settings;
struct Settings3;
struct WebMessageReceivedArgs;
struct NavigationStartingArgs;
struct NewWindowRequestedArgs;
struct WebResourceRequestedArgs;
struct WebResourceRequest;
struct WebResourceResponse;
struct ProcessFailedArgs;

// Makes a handler type that is just a table pointer, as the runtime expects to find at the start
// of the object. The Vtbl alias is what Callback uses to build its table, and the check holds it
// to three IUnknown slots plus Invoke. A Callback for one of these types needs the same A and B as
// given here, since its invoke function is stored in that slot.
#define QV_WEBVIEW2_HANDLER(Name, A, B)         \
  struct Name {                                 \
    using Vtbl = HandlerVtbl<Name, A, B>;       \
    const Vtbl* lpVtbl;                         \
  };                                            \
  static_assert(sizeof(Name::Vtbl) == 4 * sizeof(void*))

// Completion handlers get the outcome first and the result second; the result is usable only when
// the HRESULT is a success. The runtime holds its own reference to the object for the call, so a
// handler that keeps it must AddRef it.
QV_WEBVIEW2_HANDLER(EnvironmentCompletedHandler, HRESULT, Environment*);
QV_WEBVIEW2_HANDLER(ControllerCompletedHandler, HRESULT, Controller*);
// The string is the id of the added script, and it belongs to the runtime: copy it if it has to
// outlast the call.
QV_WEBVIEW2_HANDLER(AddScriptCompletedHandler, HRESULT, LPCWSTR);
// Event handlers get the web view that raised the event first and the details second. Both are
// borrowed for the length of Invoke.
QV_WEBVIEW2_HANDLER(WebMessageReceivedHandler, WebView*, WebMessageReceivedArgs*);
QV_WEBVIEW2_HANDLER(NavigationStartingHandler, WebView*, NavigationStartingArgs*);
QV_WEBVIEW2_HANDLER(NewWindowRequestedHandler, WebView*, NewWindowRequestedArgs*);
QV_WEBVIEW2_HANDLER(WebResourceRequestedHandler, WebView*, WebResourceRequestedArgs*);
QV_WEBVIEW2_HANDLER(ProcessFailedHandler, WebView*, ProcessFailedArgs*);

#undef QV_WEBVIEW2_HANDLER

// ICoreWebView2Environment
struct EnvironmentVtbl {
  UnknownSlots<Environment> unknown;
  // Returns before the controller exists; it arrives in the handler. The thread that makes this
  // call has to go on pumping messages, or the handler does not run.
  HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND, ControllerCompletedHandler*);
  // `headers` is one string with a line for each header, not an array. The new response comes back
  // with a reference that the caller releases, also after handing it to put_Response.
  HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(Environment*, IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers, WebResourceResponse** response);
  // Like the other LPWSTR* getters here, this returns a string the callee allocated, which the
  // caller frees with CoTaskMemFree.
  HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(Environment*, LPWSTR*);
  Slot add_NewBrowserVersionAvailable;
  Slot remove_NewBrowserVersionAvailable;
};
struct Environment {
  const EnvironmentVtbl* lpVtbl;
};
static_assert(sizeof(EnvironmentVtbl) == 8 * sizeof(void*));
// Index 4 follows from the three IUnknown slots and CreateCoreWebView2Controller at index 3.
static_assert(offsetof(EnvironmentVtbl, CreateWebResourceResponse) == 4 * sizeof(void*));

// ICoreWebView2Controller
struct ControllerVtbl {
  UnknownSlots<Controller> unknown;
  HRESULT(STDMETHODCALLTYPE* get_IsVisible)(Controller*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_Bounds)(Controller*, RECT*);
  // Takes the RECT itself, not a pointer to it, unlike get_Bounds just above. The rectangle is
  // relative to the parent window's client area, not the screen.
  HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT);
  Slot get_ZoomFactor;
  Slot put_ZoomFactor;
  Slot add_ZoomFactorChanged;
  Slot remove_ZoomFactorChanged;
  Slot SetBoundsAndZoomFactor;
  HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, int reason);
  Slot add_MoveFocusRequested;
  Slot remove_MoveFocusRequested;
  Slot add_GotFocus;
  Slot remove_GotFocus;
  Slot add_LostFocus;
  Slot remove_LostFocus;
  Slot add_AcceleratorKeyPressed;
  Slot remove_AcceleratorKeyPressed;
  Slot get_ParentWindow;
  Slot put_ParentWindow;
  // To be called when the parent window moves, since the web view does not learn of that by itself
  // and would leave popups such as drop-down lists at the old place.
  HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);
  // Shuts the web view down; releasing the last reference is a separate step. Close comes first,
  // as it needs a live Controller.
  HRESULT(STDMETHODCALLTYPE* Close)(Controller*);
  // Hands out the WebView with a reference of its own, so it is released separately from the
  // Controller.
  HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView**);
};
struct Controller {
  const ControllerVtbl* lpVtbl;
};
// Three IUnknown slots and 23 methods. The size catches a missing or extra slot, and the offsets
// below catch one that has moved across a slot the shell calls.
static_assert(sizeof(ControllerVtbl) == 26 * sizeof(void*));
static_assert(offsetof(ControllerVtbl, put_Bounds) == 6 * sizeof(void*));
static_assert(offsetof(ControllerVtbl, MoveFocus) == 12 * sizeof(void*));
static_assert(offsetof(ControllerVtbl, Close) == 24 * sizeof(void*));

// ICoreWebView2Controller2: the controller's table, then the default background colour.
struct Controller2Vtbl {
  // An extended interface repeats the whole base table before its own methods, so the new slots
  // start at index 26. The inner functions still take a Controller*, so base calls are simpler
  // through the original Controller pointer.
  ControllerVtbl controller;
  HRESULT(STDMETHODCALLTYPE* get_DefaultBackgroundColor)(Controller2*, Color*);
  HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controller2*, Color);
};
struct Controller2 {
  const Controller2Vtbl* lpVtbl;
};
// 26 inherited slots and 2 new ones, which puts the setter in the last place, index 27.
static_assert(sizeof(Controller2Vtbl) == 28 * sizeof(void*));
static_assert(offsetof(Controller2Vtbl, put_DefaultBackgroundColor) == 27 * sizeof(void*));

// ICoreWebView2
struct WebViewVtbl {
  UnknownSlots<WebView> unknown;
  // Returns the base Settings; the later interface is reached with query and kIidSettings3. Both
  // pointers carry their own reference.
  HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings**);
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebView*, LPWSTR*);
  // A success code means the navigation was accepted, not that the page has loaded.
  HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR);
  Slot NavigateToString;
  // Add and remove come in pairs: add takes its own reference to the handler and writes the token,
  // remove takes that token. The caller still releases the reference it got from Callback::make.
  HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(WebView*, NavigationStartingHandler*, EventToken*);
  HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(WebView*, EventToken);
  Slot add_ContentLoading;
  Slot remove_ContentLoading;
  Slot add_SourceChanged;
  Slot remove_SourceChanged;
  Slot add_HistoryChanged;
  Slot remove_HistoryChanged;
  Slot add_NavigationCompleted;
  Slot remove_NavigationCompleted;
  Slot add_FrameNavigationStarting;
  Slot remove_FrameNavigationStarting;
  Slot add_FrameNavigationCompleted;
  Slot remove_FrameNavigationCompleted;
  Slot add_ScriptDialogOpening;
  Slot remove_ScriptDialogOpening;
  Slot add_PermissionRequested;
  Slot remove_PermissionRequested;
  HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(WebView*, ProcessFailedHandler*, EventToken*);
  HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(WebView*, EventToken);
  // Applies to documents created after the script is registered, so the first Navigate has to wait
  // for the completion handler if its page needs the script.
  HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(WebView*, LPCWSTR, AddScriptCompletedHandler*);
  Slot RemoveScriptToExecuteOnDocumentCreated;
  Slot ExecuteScript;
  Slot CapturePreview;
  HRESULT(STDMETHODCALLTYPE* Reload)(WebView*);
  Slot PostWebMessageAsJson;
  // Delivers the text to the page as a plain string, whereas the slot before the last one,
  // PostWebMessageAsJson, would have it parsed. The two sit next to each other, so a shift by one
  // here would still reach a function with the same parameters.
  HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(WebView*, LPCWSTR);
  HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(WebView*, WebMessageReceivedHandler*, EventToken*);
  HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(WebView*, EventToken);
  Slot CallDevToolsProtocolMethod;
  Slot get_BrowserProcessId;
  Slot get_CanGoBack;
  Slot get_CanGoForward;
  Slot GoBack;
  Slot GoForward;
  Slot GetDevToolsProtocolEventReceiver;
  Slot Stop;
  HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(WebView*, NewWindowRequestedHandler*, EventToken*);
  HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(WebView*, EventToken);
  Slot add_DocumentTitleChanged;
  Slot remove_DocumentTitleChanged;
  Slot get_DocumentTitle;
  Slot AddHostObjectToScript;
  Slot RemoveHostObjectFromScript;
  Slot OpenDevToolsWindow;
  Slot add_ContainsFullScreenElementChanged;
  Slot remove_ContainsFullScreenElementChanged;
  Slot get_ContainsFullScreenElement;
  HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(WebView*, WebResourceRequestedHandler*, EventToken*);
  HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(WebView*, EventToken);
  // Without a matching filter add_WebResourceRequested registers a handler that gets no events.
  // `uri` may hold wildcards.
  HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR uri, int context);
  Slot RemoveWebResourceRequestedFilter;
  Slot add_WindowCloseRequested;
  Slot remove_WindowCloseRequested;
};
struct WebView {
  const WebViewVtbl* lpVtbl;
};
// Three IUnknown slots and 58 methods. A Slot that is removed because nothing calls it would shift
// every function after it, and the call would then run a different method with the wrong
// arguments.
static_assert(sizeof(WebViewVtbl) == 61 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, add_NavigationStarting) == 7 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, add_ProcessFailed) == 25 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, AddScriptToExecuteOnDocumentCreated) == 27 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, Reload) == 31 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, PostWebMessageAsString) == 33 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, add_WebMessageReceived) == 34 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, add_NewWindowRequested) == 44 * sizeof(void*));
static_assert(offsetof(WebViewVtbl, add_WebResourceRequested) == 55 * sizeof(void*));
// The handler pair takes 55 and 56, so the filter call is at 57.
static_assert(offsetof(WebViewVtbl, AddWebResourceRequestedFilter) == 57 * sizeof(void*));

// ICoreWebView2Settings
template <class Self>
struct SettingsSlots {
  UnknownSlots<Self> unknown;
  HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(Self*, BOOL*);
  // Has to stay on for add_WebMessageReceived to report anything from the page.
  HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Self*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(Self*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(Self*, BOOL);
};
using SettingsVtbl = SettingsSlots<Settings>;
struct Settings {
  const SettingsVtbl* lpVtbl;
};
// Three IUnknown slots and nine get/put pairs: 3 + 18 = 21. The getter of a pair comes first, so
// the setter for the fifth, the developer tools, is at 3 + 2 * 4 + 1 = 12.
static_assert(sizeof(SettingsVtbl) == 21 * sizeof(void*));
static_assert(offsetof(SettingsVtbl, put_AreDevToolsEnabled) == 12 * sizeof(void*));
static_assert(offsetof(SettingsVtbl, put_IsZoomControlEnabled) == 18 * sizeof(void*));

// ICoreWebView2Settings3, after ICoreWebView2Settings2 (the user agent).
struct Settings3Vtbl {
  SettingsSlots<Settings3> settings;
  // These two belong to the interface in between and keep their places, which puts the accelerator
  // pair at 23 and 24.
  Slot get_UserAgent;
  Slot put_UserAgent;
  HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(Settings3*, BOOL*);
  HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(Settings3*, BOOL);
};
struct Settings3 {
  const Settings3Vtbl* lpVtbl;
};
static_assert(sizeof(Settings3Vtbl) == 25 * sizeof(void*));
static_assert(offsetof(Settings3Vtbl, put_AreBrowserAcceleratorKeysEnabled) == 24 * sizeof(void*));

// ICoreWebView2WebMessageReceivedEventArgs
struct WebMessageReceivedArgsVtbl {
  UnknownSlots<WebMessageReceivedArgs> unknown;
  // The address of the document that sent the message, which a handler can check before acting on
  // the content.
  HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedArgs*, LPWSTR*);
  HRESULT(STDMETHODCALLTYPE* get_WebMessageAsJson)(WebMessageReceivedArgs*, LPWSTR*);
  // Fails when the page posted something other than a string; get_WebMessageAsJson covers those
  // values.
  HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(WebMessageReceivedArgs*, LPWSTR*);
};
struct WebMessageReceivedArgs {
  const WebMessageReceivedArgsVtbl* lpVtbl;
};
static_assert(sizeof(WebMessageReceivedArgsVtbl) == 6 * sizeof(void*));

// ICoreWebView2NavigationStartingEventArgs
struct NavigationStartingArgsVtbl {
  UnknownSlots<NavigationStartingArgs> unknown;
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingArgs*, LPWSTR*);
  Slot get_IsUserInitiated;
  Slot get_IsRedirected;
  Slot get_RequestHeaders;
  HRESULT(STDMETHODCALLTYPE* get_Cancel)(NavigationStartingArgs*, BOOL*);
  // Set to TRUE inside the handler to stop the navigation; once the handler has returned, the
  // runtime has acted on the value.
  HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingArgs*, BOOL);
  Slot get_NavigationId;
};
struct NavigationStartingArgs {
  const NavigationStartingArgsVtbl* lpVtbl;
};
static_assert(sizeof(NavigationStartingArgsVtbl) == 10 * sizeof(void*));
static_assert(offsetof(NavigationStartingArgsVtbl, put_Cancel) == 8 * sizeof(void*));

// ICoreWebView2NewWindowRequestedEventArgs
struct NewWindowRequestedArgsVtbl {
  UnknownSlots<NewWindowRequestedArgs> unknown;
  HRESULT(STDMETHODCALLTYPE* get_Uri)(NewWindowRequestedArgs*, LPWSTR*);
  Slot put_NewWindow;
  Slot get_NewWindow;
  // In this table the setter comes before the getter, the reverse of the others, and the offset
  // check below pins that order. Setting TRUE keeps the runtime from opening a window of its own.
  HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedArgs*, BOOL);
  HRESULT(STDMETHODCALLTYPE* get_Handled)(NewWindowRequestedArgs*, BOOL*);
  Slot get_IsUserInitiated;
  Slot GetDeferral;
  Slot get_WindowFeatures;
};
struct NewWindowRequestedArgs {
  const NewWindowRequestedArgsVtbl* lpVtbl;
};
static_assert(sizeof(NewWindowRequestedArgsVtbl) == 11 * sizeof(void*));
static_assert(offsetof(NewWindowRequestedArgsVtbl, put_Handled) == 6 * sizeof(void*));

// ICoreWebView2WebResourceRequestedEventArgs
struct WebResourceRequestedArgsVtbl {
  UnknownSlots<WebResourceRequestedArgs> unknown;
  // The request comes with a reference that the handler releases.
  HRESULT(STDMETHODCALLTYPE* get_Request)(WebResourceRequestedArgs*, WebResourceRequest**);
  HRESULT(STDMETHODCALLTYPE* get_Response)(WebResourceRequestedArgs*, WebResourceResponse**);
  // Answers the request with this response in place of the network. It has to be set before the
  // handler returns, since GetDeferral, which would allow a later answer, is only a placeholder
  // here.
  HRESULT(STDMETHODCALLTYPE* put_Response)(WebResourceRequestedArgs*, WebResourceResponse*);
  Slot GetDeferral;
  Slot get_ResourceContext;
};
struct WebResourceRequestedArgs {
  const WebResourceRequestedArgsVtbl* lpVtbl;
};
static_assert(sizeof(WebResourceRequestedArgsVtbl) == 8 * sizeof(void*));

// ICoreWebView2WebResourceRequest
struct WebResourceRequestVtbl {
  UnknownSlots<WebResourceRequest> unknown;
  // The only part of the request that is declared for calling; the method, body and headers stay
  // placeholders. Using one means giving its slot a real signature in the same place.
  HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest*, LPWSTR*);
  Slot put_Uri;
  Slot get_Method;
  Slot put_Method;
  Slot get_Content;
  Slot put_Content;
  Slot get_Headers;
};
struct WebResourceRequest {
  const WebResourceRequestVtbl* lpVtbl;
};
static_assert(sizeof(WebResourceRequestVtbl) == 10 * sizeof(void*));

// ICoreWebView2WebResourceResponse (the headers sit between the content and the status).
struct WebResourceResponseVtbl {
  UnknownSlots<WebResourceResponse> unknown;
  HRESULT(STDMETHODCALLTYPE* get_Content)(WebResourceResponse*, IStream**);
  Slot put_Content;
  Slot get_Headers;
  // At index 6 because get_Content, put_Content and get_Headers take 3 to 5.
  HRESULT(STDMETHODCALLTYPE* get_StatusCode)(WebResourceResponse*, int*);
  Slot put_StatusCode;
  Slot get_ReasonPhrase;
  Slot put_ReasonPhrase;
};
struct WebResourceResponse {
  const WebResourceResponseVtbl* lpVtbl;
};
static_assert(sizeof(WebResourceResponseVtbl) == 10 * sizeof(void*));
static_assert(offsetof(WebResourceResponseVtbl, get_StatusCode) == 6 * sizeof(void*));

// ICoreWebView2ProcessFailedEventArgs
struct ProcessFailedArgsVtbl {
  UnknownSlots<ProcessFailedArgs> unknown;
  // Writes the kind through the pointer; its int matches the size of the runtime's enum.
  HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ProcessFailedArgs*, int*);
};
struct ProcessFailedArgs {
  const ProcessFailedArgsVtbl* lpVtbl;
};
static_assert(sizeof(ProcessFailedArgsVtbl) == 4 * sizeof(void*));

// Interface ids.
inline constexpr GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Each id has to go with the table of the same interface: a wrong pairing still compiles, and a
// successful query would then be read through the wrong slots. The handler ids are the ones
// Callback::make takes, so that its query function can recognise its own interface.
inline constexpr GUID kIidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID kIidEnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID kIidControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID kIidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID kIidController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID kIidWebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID kIidSettings = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr GUID kIidSettings3 = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr GUID kIidWebMessageReceivedHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID kIidWebMessageReceivedArgs = {
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr GUID kIidNavigationStartingHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID kIidNavigationStartingArgs = {
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr GUID kIidNewWindowRequestedHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr GUID kIidNewWindowRequestedArgs = {
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr GUID kIidWebResourceRequestedHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID kIidWebResourceRequestedArgs = {
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr GUID kIidWebResourceRequest = {
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr GUID kIidWebResourceResponse = {
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr GUID kIidAddScriptCompletedHandler = {
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr GUID kIidProcessFailedHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID kIidProcessFailedArgs = {
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};

inline bool same_iid(REFIID a, const GUID& b) { return IsEqualGUID(a, b) != 0; }

// The two entry points a runtime offers: the loader DLL's documented one, and the one the
// installed runtime's own DLL exports (the loader calls it; runtime_type 0 is "installed").
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data,
                                                                IUnknown* options, EnvironmentCompletedHandler*);
using CreateEnvironmentInternalFn = HRESULT(STDAPICALLTYPE*)(bool check_running, int runtime_type,
                                                             PCWSTR user_data, IUnknown* options,
                                                             EnvironmentCompletedHandler*);

// Every interface above begins with IUnknown's three slots, so IUnknown's own calls serve.
template <class T>
IUnknown* unknown(T* p) {
  // Only the view of the pointer changes: no reference is added and null stays null. T is not
  // checked, so it must be a type whose first member is a table that starts with the three
  // IUnknown slots.
  return reinterpret_cast<IUnknown*>(p);
}

// Releases a reference and empties the pointer.
template <class T>
void release(T*& p) {
  // The caller's pointer is emptied before Release runs, so code reached from inside Release
  // already sees null, and a second release does nothing.
  if (p != nullptr) unknown(std::exchange(p, nullptr))->Release();
}

// The interface `iid` of `p`, with its own reference; null when it has none.
template <class To, class From>
To* query(From* p, const GUID& iid) {
  // Starts as null because the callee writes through it only if the call is made.
  void* out = nullptr;
  if (p == nullptr || FAILED(unknown(p)->QueryInterface(iid, &out))) return nullptr;
  // To is taken on trust from the caller and must be the type that `iid` names, as in
  // query<Controller2>(controller, kIidController2). The result needs its own release; the
  // reference behind `p` is left as it was.
  return static_cast<To*>(out);
}

}  // namespace quorvantel::shell::webview2
