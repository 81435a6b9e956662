/*
 * Finds out whether the system prefers dark and which accent colour it uses, and tells listeners
 * when either may have changed. Readings ask the desktop portal over a fresh bus connection; for
 * the scheme, the value last reported by the toolkit stands in when the portal has none. Changes
 * arrive two ways, from a portal signal heard on a thread of each subscription and from
 * remember_toolkit_prefers_dark on its caller's thread, and both end in notify. Listeners get no
 * value and have to read the settings again.
 */
#include "platform/theme.hpp"

#include <gio/gio.h>

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "platform/linux/session_bus.hpp"
#include "platform/linux/theme.hpp"
#include "platform/thread.hpp"

namespace quorvantel::platform {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::platform::theme";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr int kTimeoutMs = 1000;

// 0 unknown, 1 light, 2 dark.
std::atomic<int> toolkit_scheme{0};
std::once_flag no_portal_logged;

// The watchers a toolkit change reaches: the portal's signal never tells of one.
std::mutex watchers_mutex;
// Borrowed pointers: stop must take a State out of here before it is destroyed.
std::vector<ThemeSubscription::State*> watchers;

struct Unref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
  void operator()(GDBusConnection* c) const { g_object_unref(c); }
};
using Variant = std::unique_ptr<GVariant, Unref>;
using Connection = std::unique_ptr<GDBusConnection, Unref>;

// The session bus the environment names; never one started on demand.
Connection session_bus() {
  auto bus = linux_dbus::connect_session_bus();
  // The Connection takes over the caller's reference that connect_session_bus hands out.
  return bus ? Connection(*bus) : nullptr;
}

// unset covers a portal that replied without a usable setting; no_portal also covers a missing
// bus.
enum class Answer { value, unset, no_portal };

// Time-outs count as a missing portal, so read_appearance does not spend a second kTimeoutMs on
// the older method.
bool portal_missing(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// One call of the Settings interface; the reply's variant, unwrapped once.
Variant call_settings(GDBusConnection* bus, const char* method, const char* key, bool& missing) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPath, kSettings, method,
                                                g_variant_new("(ss)", kAppearance, key), G_VARIANT_TYPE("(v)"),
                                                G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
  if (reply == nullptr) {
    // Set only for errors that mean nobody is there; an unknown method leaves it false, and the
    // older call is then tried.
    missing = missing || portal_missing(error);
    g_error_free(error);
    return nullptr;
  }
  GVariant* inner = nullptr;
  // This takes its own reference to the inner value, which therefore outlives the reply released
  // next.
  g_variant_get(reply, "(v)", &inner);
  g_variant_unref(reply);
  return Variant(inner);
}

// ReadOne, else the older Read whose value comes wrapped in one more variant.
std::pair<Answer, Variant> read_appearance(const char* key) {
  Connection bus = session_bus();
  if (!bus) return {Answer::no_portal, nullptr};
  bool missing = false;
  if (Variant v = call_settings(bus.get(), "ReadOne", key, missing)) return {Answer::value, std::move(v)};
  if (missing) return {Answer::no_portal, nullptr};
  Variant v = call_settings(bus.get(), "Read", key, missing);
  if (!v) return {missing ? Answer::no_portal : Answer::unset, nullptr};
  // The inner value is fetched with its own reference before the assignment releases the wrapper.
  if (g_variant_is_of_type(v.get(), G_VARIANT_TYPE_VARIANT)) v = Variant(g_variant_get_variant(v.get()));
  return {Answer::value, std::move(v)};
}

void note_no_portal() {
  // Once the toolkit has named a scheme, the light default is not what gets used, so the message
  // would be untrue.
  if (toolkit_scheme.load() != 0) return;
  std::call_once(no_portal_logged,
                 [] { log::info(kTarget, "theme: no desktop portal; using the light scheme"); });
}

}  // namespace

// The portal thread and the watchers list both hold its raw address, so it may not be freed before
// stop has left the list and joined the thread.
struct ThemeSubscription::State {
  std::function<void()> on_change;
  // Only with a session bus: the thread that hears the portal.
  GMainContext* context = nullptr;
  // Null means no portal thread was started, and stop decides by this.
  GMainLoop* loop = nullptr;
  std::thread thread;
};

namespace {

// Swallows exceptions, because one caller is a GLib callback that they must not pass through and
// the other still has further watchers to tell.
void notify(ThemeSubscription::State& state) {
  try {
    state.on_change();
  } catch (const std::exception& e) {
    log::error(kTarget, "theme: change listener failed: {}", e.what());
  } catch (...) {
    log::error(kTarget, "theme: change listener failed");
  }
}

}  // namespace

namespace linux_theme {
void remember_toolkit_prefers_dark(bool dark) {
  const int now = dark ? 2 : 1;
  // The exchange compares and stores in one step, so a repeated report tells nobody. The first
  // report always counts as a change, even for light, since the value starts at 0.
  if (toolkit_scheme.exchange(now) == now) return;
  // Under the lock, so a watcher being dropped is never called after it is gone.
  std::lock_guard lock(watchers_mutex);
  // Listeners run with the lock held, so on_change must not start or stop a subscription from
  // here: the same thread would lock the mutex twice.
  for (ThemeSubscription::State* state : watchers) notify(*state);
}
}  // namespace linux_theme

namespace linux_theme {
std::optional<bool> portal_prefers_dark() {
  auto [answer, value] = read_appearance("color-scheme");
  if (answer == Answer::value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) {
    // The portal counts differently from toolkit_scheme: here 1 is dark and 2 is light. Other
    // numbers state no preference and leave the choice to the caller.
    const guint32 scheme = g_variant_get_uint32(value.get());
    if (scheme == 1) return true;
    if (scheme == 2) return false;
  }
  if (answer == Answer::no_portal) note_no_portal();
  return std::nullopt;
}
}  // namespace linux_theme

bool system_uses_dark_theme() {
  if (auto portal = linux_theme::portal_prefers_dark()) return *portal;
  // Reached only when the portal expresses no preference; an unknown toolkit scheme, 0, counts as
  // light.
  return toolkit_scheme.load() == 2;
}

AccentColor system_accent_color() {
  auto [answer, value] = read_appearance("accent-color");
  if (answer == Answer::value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(ddd)"))) {
    double r = 0, g = 0, b = 0;
    g_variant_get(value.get(), "(ddd)", &r, &g, &b);
    auto in_range = [](double v) { return v >= 0 && v <= 1; };  // also refuses NaN
    // One channel out of range discards the whole colour, and the checked range keeps the
    // conversion within 0 to 255.
    if (in_range(r) && in_range(g) && in_range(b)) {
      // Rounds to the nearest step: 0.5 becomes 127.5 and then 128.
      auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
      return {channel(r), channel(g), channel(b)};
    }
  }
  if (answer == Answer::no_portal) note_no_portal();
  return kFallbackAccent;
}

// --- watching ----------------------------------------------------------------------------

namespace {

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
  // The unpacking below requires exactly this type, so signals of another shape are dropped first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  // ns and key are borrowed from parameters and valid only during this callback; the new value is
  // skipped.
  g_variant_get(parameters, "(&s&sv)", &ns, &key, nullptr);
  if (std::string_view(ns) != kAppearance) return;
  if (std::string_view(key) != "color-scheme" && std::string_view(key) != "accent-color") return;
  notify(*static_cast<ThemeSubscription::State*>(data));
}

}  // namespace

ThemeSubscription watch_system_theme(std::function<void()> on_change) {
  auto state = std::make_shared<ThemeSubscription::State>();
  state->on_change = std::move(on_change);
  {
    std::lock_guard lock(watchers_mutex);
    // Registered before the bus is tried, so toolkit changes reach the listener with or without a
    // portal thread.
    watchers.push_back(state.get());
  }
  // Without a session bus only the toolkit's changes are heard.
  Connection bus = session_bus();
  if (!bus) return ThemeSubscription(std::move(state));
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);
  // The signal is delivered on the context that is the thread default where it is subscribed.
  state->thread = spawn_named("quorvantel-theme", [raw = state.get(), connection = bus.release()] {
    // The thread owns the released connection but only borrows the state, which stop keeps alive
    // until the join.
    g_main_context_push_thread_default(raw->context);
    const guint id = g_dbus_connection_signal_subscribe(connection, nullptr, kSettings, "SettingChanged", kPath,
                                                        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, raw,
                                                        nullptr);
    g_main_loop_run(raw->loop);
    // Done on the thread that subscribed, while its context is still the default, so no signal can
    // reach raw after the loop has ended.
    g_dbus_connection_signal_unsubscribe(connection, id);
    g_object_unref(connection);
    // Let the unsubscription's last notices go before the context is left.
    while (g_main_context_iteration(raw->context, FALSE)) {
    }
    g_main_context_pop_thread_default(raw->context);
  });
  return ThemeSubscription(std::move(state));
}

// Ends both sources of calls before anything is freed; a second call, or one on a moved-from
// object, finds no state and does nothing.
void ThemeSubscription::stop() {
  if (!state_) return;
  {
    std::lock_guard lock(watchers_mutex);
    // Waits for a running round of toolkit notices to finish; after this, none reaches the
    // listener.
    std::erase(watchers, state_.get());
  }
  if (state_->loop == nullptr) {
    state_.reset();
    return;
  }
  // Quit from inside the loop, so a quit before the loop started running is not lost.
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  // Waits for a listener still running there, so stop must not be called from on_change on the
  // portal thread, which cannot join itself.
  if (state_->thread.joinable()) state_->thread.join();
  // The thread uses the loop and the context up to its end, so they are released only after the
  // join.
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
  state_.reset();
}

ThemeSubscription& ThemeSubscription::operator=(ThemeSubscription&& other) noexcept {
  if (this != &other) {
    // Ends the old subscription first; overwriting its state while the thread still runs would
    // leave that thread with a dangling pointer.
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

ThemeSubscription::~ThemeSubscription() { stop(); }

}  // namespace quorvantel::platform
