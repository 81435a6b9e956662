#pragma once
// GLib pieces the Linux layers share: owners for GLib objects, error texts, file URIs and the
// environment the user's programs are started with.

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::platform {

struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
struct GFreeText {
  void operator()(gchar* p) const { g_free(p); }
};

inline std::string gerror_text(const GError* error) { return error != nullptr ? error->message : "unknown error"; }

// The file:// URI of the path (made absolute first), as thumbnailers and poppler name files.
std::optional<std::string> file_uri(std::string_view path);

// A setting in the environment for this process's own libraries (and the helper processes they
// start): set unless the user set it already, and kept from the programs the user opens. Called
// before any thread starts.
void set_own_environment(const char* name, const char* value);

// The context to start the user's programs with: this process's environment without what
// set_own_environment put in it.
std::unique_ptr<GAppLaunchContext, GObjectUnref> user_launch_context();

}  // namespace quorvantel::platform
