#pragma once
// GLib pieces the Linux layers share: owners for GLib objects, error texts and file URIs.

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

}  // namespace quorvantel::platform
