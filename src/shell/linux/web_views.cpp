#include "shell/linux/web_views.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "json/text.hpp"
#include "log/log.hpp"
#include "platform/linux/glib.hpp"
#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/linux/window_icons.hpp"

namespace quorvantel::shell::linux_gtk {

namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::webview";

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "ended by the program";
  }
  return "ended";
}

double window_scale(GtkWidget* window) { return std::max(1, gtk_widget_get_scale_factor(window)); }

}  // namespace

struct WebViews::View {
  WebViews* owner = nullptr;
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::shared_ptr<PageSession> session;
  ReloadBudget reloads;
  // Asked for a transparent background it cannot have: without a compositor it paints opaque.
  bool opaque_backdrop = false;
  // Has the compositor's see-through visual.
  bool see_through = false;
  bool ignore_cursor = false;
  // An opaque window that lets clicks through is cut away whole on the X server, behind GDK's
  // back: GDK paints nothing of a window it knows to be cut away, and a web view whose frames
  // are not painted stops drawing, so it would show its last frame again, stale, when uncut.
  bool surface_cut = false;
  // The round of the page's settling that the cut waits for (0: none), and its time limit.
  std::uint64_t settle_round = 0;
  std::uint64_t settle_rounds = 0;
  guint settle_fallback = 0;
  // Mapped but out of sight until its page has drawn a frame: a web view draws nothing while
  // its window is unmapped, and a window must never be seen blank.
  bool veiled = false;
  // The page's document has loaded: from then on its first frame is waited for only so long.
  bool loaded = false;
  guint veil_fallback = 0;
  // The page has reported its frame and the web view has not drawn since: the frame is still on
  // its way to this process (see page_painted). Then the end of the window's frame that drew it.
  bool awaiting_draw = false;
  guint draw_fallback = 0;
  GdkFrameClock* frame_clock = nullptr;
  gulong after_paint = 0;
  // Made hidden to be shown later: mapped veiled until its page has drawn its first frame (a
  // view's first frame costs far more than any later one), then unmapped again.
  bool drawing_ahead = false;
  // What the window was made with, kept off while it draws ahead.
  bool skip_taskbar = false;
  bool focus_on_map = true;
  // The last press of the first button on the page: a move asked for by the page starts from
  // where the press was, so the window keeps the same spot under the pointer however late the
  // page's request arrives.
  gdouble press_x = 0, press_y = 0;
  bool pressed = false;
};

namespace {

using View = WebViews::View;

// How long a shown window whose page has loaded waits for the page's first frame before it is
// shown as it is: the page itself gives up waiting for its view after a number of frames, so
// this is for a page that draws no frames at all. A busy machine can take many seconds for the
// first frame of a large page.
constexpr guint kVeilFallbackMs = 30000;

// How long an opaque window that has begun to let clicks through stays in sight for its page to
// finish drawing what leaves it (a toast's exit takes well under a second).
constexpr guint kSettleFallbackMs = 2000;

GdkWindow* x11_window(const View& view) {
  GdkWindow* gdk = gtk_widget_get_window(view.window);
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? gdk : nullptr;
}

void set_surface_cut(View& view, bool cut) {
  GdkWindow* gdk = x11_window(view);
  if (gdk == nullptr || view.surface_cut == cut) return;
  view.surface_cut = cut;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  XserverRegion region = cut ? XFixesCreateRegion(display, nullptr, 0) : None;
  XFixesSetWindowShapeRegion(display, GDK_WINDOW_XID(gdk), ShapeBounding, 0, 0, region);
  if (region != None) XFixesDestroyRegion(display, region);
  gdk_display_flush(gdk_window_get_display(gdk));
}

void stop_settling(View& view) {
  if (view.settle_fallback != 0) g_source_remove(view.settle_fallback);
  view.settle_fallback = 0;
  view.settle_round = 0;
}

void page_settled(View& view, std::uint64_t round) {
  if (round == 0 || round != view.settle_round) return;
  stop_settling(view);
  set_surface_cut(view, true);
}

// Cuts the surface of an opaque window once its page has drawn its last change (a leaving
// toast's exit); a window out of sight, or whose page has not loaded yet, is cut at once.
void cut_surface_when_settled(View& view) {
  if (view.surface_cut || view.settle_round != 0) return;
  if (!gtk_widget_get_mapped(view.window) || !view.loaded) {
    set_surface_cut(view, true);
    return;
  }
  view.settle_round = ++view.settle_rounds;
  view.settle_fallback = g_timeout_add(
      kSettleFallbackMs,
      [](gpointer data) -> gboolean {
        auto* v = static_cast<View*>(data);
        v->settle_fallback = 0;
        page_settled(*v, v->settle_round);
        return G_SOURCE_REMOVE;
      },
      &view);
  view.session->ask_settled(view.settle_round);
}

// A veiled window is drawn at opacity 0 by the compositor: GTK and the web view go on drawing
// into it, so it shows drawn the moment the veil goes.
void apply_shapes(View& view) {
  const bool no_input = view.veiled || view.ignore_cursor;
  cairo_region_t* empty = no_input ? cairo_region_create() : nullptr;
  gtk_widget_input_shape_combine_region(view.window, empty);
  if (empty != nullptr) cairo_region_destroy(empty);
  // An opaque click-through window would still hide what lies below it: cut it away whole.
  if (view.opaque_backdrop) {
    if (view.ignore_cursor) {
      cut_surface_when_settled(view);
    } else {
      stop_settling(view);
      set_surface_cut(view, false);
    }
  }
  // Set on the X window itself: GTK's own opacity would stop it drawing the window at all.
  GdkWindow* gdk = x11_window(view);
  if (!view.see_through || gdk == nullptr) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Atom opacity = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(gdk), "_NET_WM_WINDOW_OPACITY");
  if (view.veiled) {
    const unsigned long none = 0;  // format 32 properties are passed as longs
    XChangeProperty(display, GDK_WINDOW_XID(gdk), opacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&none), 1);
  } else {
    XDeleteProperty(display, GDK_WINDOW_XID(gdk), opacity);
  }
  // At once, not with the next frame's requests: the program may be busy a while after this.
  XFlush(display);
}

// The page learns its window is in sight: what it held back until then (an opening motion)
// starts now rather than out of sight.
void tell_if_in_sight(View& view) {
  if (!view.veiled && !view.drawing_ahead && gtk_widget_get_mapped(view.window)) view.session->in_sight();
}

void stop_waiting_for_draw(View& view) {
  view.awaiting_draw = false;
  if (view.draw_fallback != 0) g_source_remove(view.draw_fallback);
  view.draw_fallback = 0;
  if (view.frame_clock == nullptr) return;
  g_signal_handler_disconnect(view.frame_clock, view.after_paint);
  g_object_unref(view.frame_clock);
  view.frame_clock = nullptr;
  view.after_paint = 0;
}

void end_veil(View& view) {
  if (view.veil_fallback != 0) g_source_remove(view.veil_fallback);
  view.veil_fallback = 0;
  stop_waiting_for_draw(view);
  if (!view.veiled) return;
  view.veiled = false;
  apply_shapes(view);
  tell_if_in_sight(view);
}

void stop_drawing_ahead(View& view) {
  if (!view.drawing_ahead) return;
  view.drawing_ahead = false;
  GtkWindow* w = GTK_WINDOW(view.window);
  gtk_window_set_skip_taskbar_hint(w, view.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(w, view.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_focus_on_map(w, view.focus_on_map ? TRUE : FALSE);
}

// Unmapped before the veil's state is dropped: the window must not be in sight for a frame.
void end_drawing_ahead(View& view) {
  stop_drawing_ahead(view);
  gtk_widget_hide(view.window);
  end_veil(view);
}

void start_veil_fallback(View& view) {
  if (!view.veiled || !view.loaded || view.veil_fallback != 0) return;
  view.veil_fallback = g_timeout_add(
      kVeilFallbackMs,
      [](gpointer data) -> gboolean {
        auto* v = static_cast<View*>(data);
        v->veil_fallback = 0;
        if (v->drawing_ahead) {
          end_drawing_ahead(*v);  // it stays as a never-drawn page would: drawn when shown
          return G_SOURCE_REMOVE;
        }
        log::warn(kTarget, "webview: {} drew no frame within {} ms of its page loading; shown as it is", v->label,
                  kVeilFallbackMs);
        end_veil(*v);
        return G_SOURCE_REMOVE;
      },
      &view);
}

// Called before the window is mapped: a window on screen already stays as it is. Only a
// compositor keeps a mapped window out of sight here, so without one a window shows before its
// first frame, as the start-up log line says.
void veil(View& view) {
  if (view.drawing_ahead) {
    // Asked into sight while drawing ahead: it stays veiled, now until its frame is on screen.
    stop_drawing_ahead(view);
    return;
  }
  if (!view.see_through || gtk_widget_get_visible(view.window)) return;
  end_veil(view);
  gtk_widget_realize(view.window);  // the veil is on the X window before it maps
  view.veiled = true;
  apply_shapes(view);
  start_veil_fallback(view);
}

// The page's frame is in the window: unveiled and heard by the program (which then makes
// pages ahead, not holding up that frame), or, drawn ahead, unmapped again.
void window_drew_page(View& view) {
  stop_waiting_for_draw(view);
  if (view.drawing_ahead) {
    end_drawing_ahead(view);
    return;
  }
  end_veil(view);
  view.owner->painted(view.label);
}

// Taken off at the end of the window's next frame, when that frame's pixels are in the X
// window. From inside a paint, that is the end of this one.
void unveil_after_paint(View& view, bool in_paint) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(view.window);
  if (clock == nullptr) {
    window_drew_page(view);
    return;
  }
  view.frame_clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  view.after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                        window_drew_page(*static_cast<View*>(data));
                                      }),
                                      &view);
  if (!in_paint) gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
}

// Whether the window holds any pixel that is not fully see-through: a window that has never
// drawn its page is blank. Read from the X server, a point in every 8 each way.
bool window_shows_anything(const View& view) {
  GdkWindow* gdk = x11_window(view);
  if (gdk == nullptr) return true;
  const int width = gdk_window_get_width(gdk);
  const int height = gdk_window_get_height(gdk);
  if (width <= 0 || height <= 0) return true;
  GdkDisplay* display = gdk_window_get_display(gdk);
  gdk_x11_display_error_trap_push(display);
  XImage* image = XGetImage(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (image == nullptr) return true;  // not readable: as before, shown as it is
  bool any = image->depth != 32;      // without an alpha channel a pixel cannot tell
  for (int y = 0; y < height && !any; y += 8) {
    for (int x = 0; x < width && !any; x += 8) any = (XGetPixel(image, x, y) >> 24) != 0;
  }
  XDestroyImage(image);
  return any;
}

// The page reports its frame when its engine has drawn it, and the web view may receive that
// frame much later: measured on two loaded cores, the window was still blank up to 150 ms
// after the report, and taking the veil off then showed it blank. A window that shows its page
// already (shown again, or the frame came first) goes into sight after its next frame; a blank
// one waits for the web view's next drawing, and goes on without it after a while.
constexpr guint kFrameWaitMs = 1000;

void page_painted(View& view) {
  if (!view.veiled) {
    tell_if_in_sight(view);  // shown without a veil, or already in sight
    view.owner->painted(view.label);
    return;
  }
  if (view.awaiting_draw || view.frame_clock != nullptr) return;
  if (window_shows_anything(view)) {
    unveil_after_paint(view, false);
    return;
  }
  view.awaiting_draw = true;
  view.draw_fallback = g_timeout_add(
      kFrameWaitMs,
      [](gpointer data) -> gboolean {
        auto* v = static_cast<View*>(data);
        v->draw_fallback = 0;
        window_drew_page(*v);
        return G_SOURCE_REMOVE;
      },
      &view);
}

gboolean on_web_view_drawn(GtkWidget*, cairo_t*, gpointer data) {
  auto& view = *static_cast<View*>(data);
  if (!view.awaiting_draw) return FALSE;
  stop_waiting_for_draw(view);
  unveil_after_paint(view, true);
  return FALSE;
}

void show_window(View& view) {
  veil(view);
  gtk_window_present(GTK_WINDOW(view.window));
}

// Only where a compositor keeps a veiled window out of sight; elsewhere the first showing pays.
void start_drawing_ahead(View& view) {
  if (!view.see_through) return;
  GtkWindow* w = GTK_WINDOW(view.window);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_focus_on_map(w, FALSE);
  veil(view);
  view.drawing_ahead = true;
  gtk_widget_show(view.window);
}

void send_to_page(WebKitWebView* web, const std::string& message) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  // The message is data: one string argument the page parses, never script text.
  const std::string text = g_utf8_validate(message.data(), static_cast<gssize>(message.size()), nullptr)
                               ? message
                               : json::sanitize_utf8(message);
  g_variant_builder_add(&args, "{sv}", "m", g_variant_new_string(text.c_str()));
  webkit_web_view_call_async_javascript_function(web, "if (window.__qvDeliver) window.__qvDeliver(m);", -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<View*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const gchar* uri = webkit_web_view_get_uri(view->web);
  auto session = view->session;  // the handler may close the window
  session->receive(uri != nullptr ? uri : "", text != nullptr ? text : "");
  g_free(text);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* view = static_cast<View*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri != nullptr ? uri : "";
  // No page opens windows; a navigation stays on the application's own pages, or loads a frame's
  // inline document (the preview's sandboxed frame), which the page itself supplied.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_origin(target, kAppOrigin) || target == "about:srcdoc"))
    return FALSE;
  log::warn(kTarget, "webview: refused navigation of {} to a {} address", view->label, url_scheme(target));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Only the editing items of editable fields; no menu elsewhere.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  static constexpr WebKitContextMenuAction kEditing[] = {
      WEBKIT_CONTEXT_MENU_ACTION_CUT,        WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
      WEBKIT_CONTEXT_MENU_ACTION_DELETE,     WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
      WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,  // separators
  };
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  int kept = 0;
  for (GList* it = items; it != nullptr; it = it->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    const auto action = webkit_context_menu_item_get_stock_action(item);
    if (std::ranges::find(kEditing, action) == std::end(kEditing)) {
      webkit_context_menu_remove(menu, item);
    } else if (!webkit_context_menu_item_is_separator(item)) {
      ++kept;
    }
  }
  g_list_free(items);
  return kept == 0 ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* view = static_cast<View*>(data);
  // A new document: the old page's listeners and calls end with it.
  if (event == WEBKIT_LOAD_COMMITTED) view->session->page_reset();
  view->loaded = event == WEBKIT_LOAD_FINISHED;
  start_veil_fallback(*view);
}

// The page will draw nothing worth waiting for: a window in sight shows as it is, one drawing
// ahead goes back out of sight.
void stop_waiting_for_frame(View& view) {
  if (view.drawing_ahead) {
    end_drawing_ahead(view);
  } else {
    end_veil(view);
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
  stop_waiting_for_frame(*static_cast<View*>(data));
  return FALSE;
}

void on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->session->page_reset();
  stop_waiting_for_frame(*view);
  if (!view->reloads.take(std::chrono::steady_clock::now())) {
    log::error(kTarget, "webview: the web process of {} {}; not reloaded (three reloads this minute)", view->label,
               termination_reason(reason));
    return;
  }
  log::warn(kTarget, "webview: the web process of {} {}; reloading the page", view->label, termination_reason(reason));
  webkit_web_view_reload(web);
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->session->focus_changed(true);
  view->owner->focus_changed(view->label, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->session->focus_changed(false);
  view->owner->focus_changed(view->label, false);
  return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS && event->button == 1) {
    auto* view = static_cast<View*>(data);
    view->press_x = event->x_root;
    view->press_y = event->y_root;
    view->pressed = true;
  }
  return FALSE;  // the page gets it as ever
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* view = static_cast<View*>(data);
  view->owner->close_requested(view->label);
  return TRUE;  // the shell decides, and closes through the backend
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& web = static_cast<WebViews*>(data)->host().web_config();
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  std::string_view target = uri != nullptr ? uri : "";
  AssetAnswer answer;
  if (web.assets != nullptr && is_app_origin(target, kAppOrigin)) {
    target.remove_prefix(kAppOrigin.size());
    answer = answer_asset(*web.assets, target.empty() ? "/" : target, web.policy);
  }
  auto* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : "Not Found");
  if (!answer.content_type.empty()) webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.policy.empty()) soup_message_headers_append(headers, "Content-Security-Policy", answer.policy.c_str());
  if (!answer.content_type.empty()) soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// WebKit's own default is 30 s.
constexpr double kMemoryPollSeconds = 300;

// The faces the pages' font lists come to here, named at once: the engine matches every family
// of a list through fontconfig until one is installed, a pass over the installed fonts each
// (about 15 ms a family before the first frame), and the families the lists name before Arial
// and the generic monospace are those of other systems.
constexpr std::string_view kFontFaces = "--qv-font-ui: Arial, sans-serif !important; "
                                        "--qv-font-code: monospace !important;";
// Drawn on software GL a card's opening motion costs tens of milliseconds of processor time a
// frame, too many for it to run smoothly on a small machine: the card shows at once instead.
constexpr std::string_view kNoOpeningMotion = " --qv-opening-motion: none !important;";

std::filesystem::path cache_dir(const std::string& identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier / "webview";
}

}  // namespace

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void tune_for_software_rendering(const std::filesystem::path& dri) {
  if (has_render_node(dri)) return;
  platform::set_own_environment("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  platform::set_own_environment("LP_NATIVE_VECTOR_WIDTH", "128");
}

WebViews::WebViews(BackendHost& host) : host_(host) {
  page_style_ = ":root { " + std::string(kFontFaces) +
                (has_render_node("/dev/dri") ? std::string() : std::string(kNoOpeningMotion)) + " }";
  App app = host_.app_handle();
  std::string data;
  if (auto dir = app.app_data_dir()) data = (*dir / "webview").string();
  const std::string cache = cache_dir(app.identifier()).string();
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data.empty() ? nullptr : data.c_str(),
                                      "base-cache-directory", cache.c_str(), nullptr);
  // Each web process measures its own memory every poll interval by reading the whole of
  // /proc/self/smaps, which with the script engine's large reservations costs a sizeable part
  // of the processor time of a page that is otherwise idle. Our pages are small; the system's
  // memory pressure still reaches them at once.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(memory, kMemoryPollSeconds);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                             "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context_, "quorvantel", on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvantel");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvantel");

  if (auto icon = Image::from_rgba(32, 32, host_.web_config().default_icon)) {
    GList* list = window_icon_list(*icon);
    gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
  }
}

WebViews::~WebViews() {
  std::vector<std::string> labels;
  for (const auto& [label, view] : views_) labels.push_back(label);
  for (const auto& label : labels) destroy(label);
  if (context_ != nullptr) g_object_unref(context_);
}

WebViews::View* WebViews::find(std::string_view label) {
  auto it = views_.find(label);
  return it == views_.end() ? nullptr : it->second.get();
}

void WebViews::focus_changed(const std::string& label, bool focused) { host_.window_focus_changed(label, focused); }

void WebViews::close_requested(const std::string& label) { host_.window_close_requested(label); }

void WebViews::painted(const std::string& label) { host_.window_painted(label); }

Result<void> WebViews::create(const WindowProps& p) {
  if (find(p.label) != nullptr) return failure("window " + p.label + " exists already");
  auto view = std::make_unique<View>();
  View* v = view.get();
  v->owner = this;
  v->label = p.label;
  v->session = std::make_shared<PageSession>(host_.app_handle(), p.label, host_.web_config().permissions,
                                             std::string(kAppOrigin), [v](std::string message) {
                                               if (v->web != nullptr) send_to_page(v->web, message);
                                             });
  v->session->keep_until_listened(p.kept_events);
  v->session->on_painted([v] { page_painted(*v); });
  v->session->on_settled([v](std::uint64_t round) { page_settled(*v, round); });

  v->content = webkit_user_content_manager_new();
  g_signal_connect(v->content, "script-message-received::quorvantel", G_CALLBACK(on_message), v);
  webkit_user_content_manager_register_script_message_handler(v->content, "quorvantel");
  gint threshold = 0;
  g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
  const std::string source = bridge_source(p.label, {threshold, threshold});
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(v->content, script);
  webkit_user_script_unref(script);
  WebKitUserStyleSheet* style = webkit_user_style_sheet_new(page_style_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(v->content, style);
  webkit_user_style_sheet_unref(style);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE, nullptr);
  // Related to a view that exists: all our pages share one web process (and its start-up and
  // memory) instead of one each. The context then comes from that view.
  WebKitWebView* relation = views_.empty() ? nullptr : views_.begin()->second->web;
  v->web = relation != nullptr
               ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", relation, "user-content-manager",
                                              v->content, "settings", settings, nullptr))
               : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              v->content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_signal_connect(v->web, "decide-policy", G_CALLBACK(on_decide_policy), v);
  g_signal_connect(v->web, "context-menu", G_CALLBACK(on_context_menu), v);
  g_signal_connect(v->web, "load-changed", G_CALLBACK(on_load_changed), v);
  g_signal_connect_after(v->web, "draw", G_CALLBACK(on_web_view_drawn), v);
  g_signal_connect(v->web, "load-failed", G_CALLBACK(on_load_failed), v);
  g_signal_connect(v->web, "web-process-terminated", G_CALLBACK(on_web_process_terminated), v);
  g_signal_connect(v->web, "button-press-event", G_CALLBACK(on_button_press), v);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  v->window = window;
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, p.title.c_str());
  gtk_window_set_decorated(w, p.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(w, p.resizable ? TRUE : FALSE);
  const int width = static_cast<int>(std::lround(p.inner_size.width));
  const int height = static_cast<int>(std::lround(p.inner_size.height));
  gtk_window_set_default_size(w, width, height);
  // A fixed window is exactly its size: the content asks for it and the window cannot change.
  if (!p.resizable) gtk_widget_set_size_request(GTK_WIDGET(v->web), width, height);
  if (p.min_inner_size && p.resizable) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(std::lround(p.min_inner_size->width));
    geometry.min_height = static_cast<int>(std::lround(p.min_inner_size->height));
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_keep_above(w, p.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(w, p.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_skip_pager_hint(w, p.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_focus_on_map(w, p.focused ? TRUE : FALSE);
  v->skip_taskbar = p.skip_taskbar;
  v->focus_on_map = p.focused;
  if (p.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window);
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    if (rgba != nullptr && gdk_screen_is_composited(screen)) {
      gtk_widget_set_visual(window, rgba);
      gtk_widget_set_app_paintable(window, TRUE);
      v->see_through = true;
      const GdkRGBA clear{0, 0, 0, 0};
      webkit_web_view_set_background_color(v->web, &clear);
    } else {
      v->opaque_backdrop = true;
      if (!composited_logged_) {
        composited_logged_ = true;
        log::info(kTarget,
                  "webview: no compositing manager; transparent windows are drawn opaque, hidden while they "
                  "let clicks through, and shown before their first frame");
      }
    }
  }
  if (p.position) {
    const double scale = window_scale(window);
    gtk_window_move(w, static_cast<int>(std::lround(p.position->x / scale)),
                    static_cast<int>(std::lround(p.position->y / scale)));
  } else if (p.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  v->ignore_cursor = p.ignore_cursor_events;
  // The surface is cut on the X window, which exists from here on.
  if (v->opaque_backdrop) gtk_widget_realize(window);
  apply_shapes(*v);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v->web));
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), v);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), v);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), v);
  gtk_widget_show(GTK_WIDGET(v->web));

  views_.emplace(p.label, std::move(view));
  const std::string url = std::string(kAppOrigin) + "/" + p.url;
  webkit_web_view_load_uri(v->web, url.c_str());
  if (p.visible) {
    show_window(*v);
  } else if (p.draw_ahead) {
    start_drawing_ahead(*v);
  }
  return {};
}

void WebViews::destroy(const std::string& label) {
  auto it = views_.find(label);
  if (it == views_.end()) return;
  std::unique_ptr<View> view = std::move(it->second);
  views_.erase(it);
  view->session->close();
  stop_drawing_ahead(*view);
  end_veil(*view);
  stop_settling(*view);
  g_signal_handlers_disconnect_by_data(view->window, view.get());
  g_signal_handlers_disconnect_by_data(view->web, view.get());
  g_signal_handlers_disconnect_by_data(view->content, view.get());
  gtk_widget_hide(view->window);
  // Freed once the current callback has returned: a signal handler of this view may be the caller.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<View> owned(static_cast<View*>(data));
        gtk_widget_destroy(owned->window);
        g_object_unref(owned->content);
        return G_SOURCE_REMOVE;
      },
      view.release(), nullptr);
}

Result<void> WebViews::apply(WindowOp op, const WindowProps& p) {
  if (op == WindowOp::create) return create(p);
  if (op == WindowOp::close) {
    destroy(p.label);
    return {};
  }
  View* v = find(p.label);
  if (v == nullptr) return failure("window " + p.label + " has no view");
  GtkWindow* w = GTK_WINDOW(v->window);
  switch (op) {
    case WindowOp::show:
      show_window(*v);
      break;
    case WindowOp::hide:
      end_drawing_ahead(*v);  // unmapped, then unveiled, whether or not it was drawing ahead
      break;
    case WindowOp::set_focus:
      veil(*v);
      gtk_window_present_with_time(w, GDK_CURRENT_TIME);
      break;
    case WindowOp::unminimize:
      gtk_window_deiconify(w);
      break;
    case WindowOp::minimize:
      gtk_window_iconify(w);
      break;
    case WindowOp::set_position:
      if (p.position) {
        const double scale = window_scale(v->window);
        gtk_window_move(w, static_cast<int>(std::lround(p.position->x / scale)),
                        static_cast<int>(std::lround(p.position->y / scale)));
      }
      break;
    case WindowOp::set_ignore_cursor_events:
      v->ignore_cursor = p.ignore_cursor_events;
      apply_shapes(*v);
      break;
    case WindowOp::start_dragging: {
      GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(v->window)));
      GdkWindow* surface = gtk_widget_get_window(v->window);
      if (pointer == nullptr || surface == nullptr) break;
      GdkModifierType held{};
      gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &held);
      // Let go already: the press was a click, and a move begun now would wait for a release
      // that has come and gone.
      if ((held & GDK_BUTTON1_MASK) == 0) break;
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      if (v->pressed) {
        x = static_cast<gint>(std::lround(v->press_x));
        y = static_cast<gint>(std::lround(v->press_y));
      }
      gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
      break;
    }
    case WindowOp::create:
    case WindowOp::close:
      break;
  }
  return {};
}

Result<void> WebViews::set_icon(std::string_view label, const Image& image) {
  View* v = find(label);
  if (v == nullptr) return failure("window " + std::string(label) + " has no view");
  GList* list = window_icon_list(image);
  gtk_window_set_icon_list(GTK_WINDOW(v->window), list);
  g_list_free_full(list, g_object_unref);
  return {};
}

Result<void*> WebViews::native_handle(std::string_view label) {
  View* v = find(label);
  if (v == nullptr) return failure("window " + std::string(label) + " has no view");
  return static_cast<void*>(v->window);
}

void WebViews::deliver(std::string_view label, const Event& event) {
  if (View* v = find(label)) v->session->deliver(event);
}

std::optional<Monitor> WebViews::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return Monitor{{area.x * scale, area.y * scale},
                 {static_cast<std::uint32_t>(area.width * scale), static_cast<std::uint32_t>(area.height * scale)},
                 static_cast<double>(scale)};
}

void WebViews::evaluate(std::string_view label, const std::string& body,
                        std::function<void(Result<std::string>)> done) {
  View* v = find(label);
  if (v == nullptr) {
    done(failure("window " + std::string(label) + " has no view"));
    return;
  }
  using Done = std::function<void(Result<std::string>)>;
  webkit_web_view_call_async_javascript_function(
      v->web, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          std::string text = error != nullptr ? error->message : "script failed";
          if (error != nullptr) g_error_free(error);
          (*callback)(failure(std::move(text)));
          return;
        }
        std::string json = "null";
        if (!jsc_value_is_undefined(value)) {
          gchar* text = jsc_value_to_json(value, 0);
          if (text != nullptr) json = text;
          g_free(text);
        }
        g_object_unref(value);
        (*callback)(std::move(json));
      },
      new Done(std::move(done)));
}

}  // namespace quorvantel::shell::linux_gtk
