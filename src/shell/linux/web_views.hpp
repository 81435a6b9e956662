#pragma once
// The Linux web windows: a GtkWindow holding a WebKitWebView per label, all in one web context
// that serves the embedded assets under quorvantel://localhost/, and one web process for all
// their pages. Main thread only.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/backend.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/image.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace quorvantel::shell::linux_gtk {

inline constexpr std::string_view kAppOrigin = "quorvantel://localhost";

// True when `dri` holds a GPU's render node: without one, GL here is drawn in software.
bool has_render_node(const std::filesystem::path& dri);

// Without a GPU the engine's GPU painting runs on software GL and costs several times its CPU
// painting (a page's first frame most of all): it is asked to paint on the CPU. Its compositing
// stays on GL (painting straight into the window is faster still, but loses the windows'
// see-through parts), and the software GL is asked for 4-wide shaders: measured here, they
// compile in about half the time, which is most of a first start's frames with no shader cache
// yet, and draw the compositor's frames no slower. A value the user set stands; the programs
// the user opens do not get ours.
void tune_for_software_rendering(const std::filesystem::path& dri = "/dev/dri");

class WebViews {
 public:
  explicit WebViews(BackendHost& host);
  ~WebViews();
  WebViews(const WebViews&) = delete;
  WebViews& operator=(const WebViews&) = delete;

  Result<void> apply(WindowOp op, const WindowProps& props);
  void deliver(std::string_view label, const Event& event);
  Result<void> set_icon(std::string_view label, const Image& image);
  // The GtkWindow of `label`.
  Result<void*> native_handle(std::string_view label);
  std::optional<Monitor> primary_monitor() const;
  // Runs `body` as an async function in the page of `label`; `done` gets the JSON of its value.
  void evaluate(std::string_view label, const std::string& body, std::function<void(Result<std::string>)> done);

  // For the views' signal handlers.
  BackendHost& host() const { return host_; }
  void focus_changed(const std::string& label, bool focused);
  void close_requested(const std::string& label);
  void painted(const std::string& label);

  struct View;

 private:
  Result<void> create(const WindowProps& props);
  void destroy(const std::string& label);
  View* find(std::string_view label);

  BackendHost& host_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
  bool composited_logged_ = false;
  // What the pages are given beside their own style sheets.
  std::string page_style_;
};

}  // namespace quorvantel::shell::linux_gtk
