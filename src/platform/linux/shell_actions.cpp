// Linux: gio's default handlers, the file manager's D-Bus interface, the GTK clipboard and
// the freedesktop trash.

#include "platform/shell_actions.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <future>
#include <memory>

#include "log/log.hpp"
#include "platform/linux/glib.hpp"
#include "platform/linux/gtk.hpp"

namespace quorvantel::platform {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::platform::shell_actions";
constexpr int kRevealTimeoutMs = 2000;
constexpr auto kClipboardWait = std::chrono::seconds(2);

// Takes over the error and frees it, so callers must not touch it afterwards; a null error becomes
// the text "unknown error".
ShellResult fail(GError* error) {
  std::string text = gerror_text(error);
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

ShellResult launch_uri(const char* uri) {
  GError* error = nullptr;
  // The launch context strips the variables this process set for itself, so the started program
  // does not inherit them. The temporary context lives until the call returns.
  if (g_app_info_launch_default_for_uri(uri, user_launch_context().get(), &error)) return {};
  return fail(error);
}

std::unique_ptr<gchar, GFreeText> path_uri(const std::filesystem::path& path, GError** error) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  // If the path cannot be made absolute, it is tried as given; GLib refuses a relative one, and
  // the caller then gets null with error set.
  return std::unique_ptr<gchar, GFreeText>(g_filename_to_uri((ec ? path : absolute).c_str(), nullptr, error));
}

// The session bus the environment names; never one started on demand.
std::unique_ptr<GDBusConnection, GObjectUnref> session_bus() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return std::unique_ptr<GDBusConnection, GObjectUnref>(bus);
}

// Blocks until the file manager replies, for at most kRevealTimeoutMs. No bus, no such service, an
// error reply and a time-out all give false, which sends reveal to its fallback.
bool file_manager_shows(const char* uri) {
  auto bus = session_bus();
  if (!bus) return false;
  // The array format reads strings up to the closing null.
  const gchar* uris[] = {uri, nullptr};
  // The call takes over the newly built argument variant, so only the reply is left to release.
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                "org.freedesktop.FileManager1", "ShowItems",
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kRevealTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Runs on the main thread (the default context's owner).
ShellResult clipboard_on_main(const std::string& text) {
  if (!ensure_gtk_display()) return std::unexpected("clipboard unavailable: no display");
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The length is passed in bytes, so the text is not cut at a zero byte by a search for its end.
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Hands the text to a clipboard manager when one runs, so it outlives the program.
  gtk_clipboard_store(clipboard);
  return {};
}

// Shared by the waiting caller and the main loop. Either may let go first: after a time-out the
// caller leaves, and the task keeps the text and the promise alive until it has run.
struct ClipboardTask {
  std::string text;
  std::promise<ShellResult> done;
};

gboolean run_clipboard_task(gpointer data) {
  auto& task = **static_cast<std::shared_ptr<ClipboardTask>*>(data);
  try {
    // The promise gets a result on the failing path too, so the caller is not left waiting, and no
    // exception passes through GLib's C frames.
    task.done.set_value(clipboard_on_main(task.text));
  } catch (...) {
    task.done.set_value(std::unexpected("clipboard unavailable: failed"));
  }
  // One run is enough; without this the loop would call the task again and set the promise twice.
  return G_SOURCE_REMOVE;
}

class LinuxShellActions final : public ShellActions {
 public:
  ShellResult open_path(const std::filesystem::path& path) override {
    GError* error = nullptr;
    // A local path becomes a file URI and then takes the same way as a web address.
    auto uri = path_uri(path, &error);
    if (!uri) return fail(error);
    return launch_uri(uri.get());
  }

  ShellResult open_url(std::string_view url) override { return launch_uri(std::string(url).c_str()); }

  // Asks the file manager to show the item itself, then falls back to opening its folder: for
  // /home/u/a.txt that is /home/u.
  ShellResult reveal(const std::filesystem::path& path) override {
    GError* error = nullptr;
    auto uri = path_uri(path, &error);
    if (!uri) return std::unexpected("reveal failed: " + fail(error).error());
    if (file_manager_shows(uri.get())) return {};
    log::info(kTarget, "shell_actions: no file manager answered ShowItems; opening the folder instead");
    auto opened = open_path(path.parent_path());
    if (!opened) return std::unexpected("reveal failed: " + opened.error());
    return {};
  }

  // GTK is served by the main thread: from any other thread the text is handed over and
  // waited for, for a while only, so a busy or absent main loop cannot hold the caller.
  ShellResult set_clipboard_text(std::string_view text) override {
    auto task = std::make_shared<ClipboardTask>();
    task->text = std::string(text);
    auto done = task->done.get_future();
    // A thread that already owns the default context runs the task inside this call, so the main
    // thread does not wait for itself. The heap-held shared_ptr is the loop's share, deleted by
    // GLib once the task is done.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_clipboard_task, new std::shared_ptr<ClipboardTask>(task),
                               [](gpointer data) { delete static_cast<std::shared_ptr<ClipboardTask>*>(data); });
    // Giving up does not withdraw the task: a main loop that frees up later still sets the
    // clipboard.
    if (done.wait_for(kClipboardWait) != std::future_status::ready) {
      return std::unexpected("clipboard unavailable: the main loop did not answer");
    }
    return done.get();
  }

  ShellResult recycle(const std::filesystem::path& path) override {
    std::unique_ptr<GFile, GObjectUnref> file(g_file_new_for_path(path.c_str()));
    GError* error = nullptr;
    // Where the file cannot be trashed this fails and leaves it in place; it is never deleted
    // outright instead.
    if (g_file_trash(file.get(), nullptr, &error)) return {};
    return fail(error);
  }
};

}  // namespace

// Made on the first call and kept until the program exits; callers only borrow it.
ShellActions& system_shell_actions() {
  static LinuxShellActions actions;
  return actions;
}

}  // namespace quorvantel::platform
