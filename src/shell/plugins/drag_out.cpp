/*
 * Turns a page's request into a system file drag and reports the outcome through the reply
 * function. A request passes the running-drag test, the app's check of the paths, and the lookup
 * of the window and its handle before the platform is called. A refusal at any of these steps is
 * logged and answered at once; otherwise the answer waits for the drag's end.
 */
#include "shell/plugins/drag_out.hpp"

#include <memory>

#include "log/log.hpp"
#include "platform/file_drag.hpp"
#include "shell/native_window.hpp"

namespace quorvantel::shell::plugins {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::drag_out";

std::string_view end_name(platform::FileDragEnd end) {
  switch (end) {
    case platform::FileDragEnd::copied: return "copied";
    case platform::FileDragEnd::moved: return "moved";
    case platform::FileDragEnd::refused: return "refused";
    case platform::FileDragEnd::cancelled: break;
  }
  return "cancelled";
}

// Has to be owned by a shared_ptr, as setup makes it: start takes a weak reference to itself.
class SystemFileDragOut final : public FileDragOut, public std::enable_shared_from_this<SystemFileDragOut> {
 public:
  SystemFileDragOut(WeakApp app, DragOut::Vet vet) : app_(std::move(app)), vet_(std::move(vet)) {}

  void start(const std::string& window_label, const std::vector<std::string>& paths, ReplyFn done) override {
    auto fail = [&](std::string text) {
      log::warn(kTarget, "drag-out: {}", text);
      done(std::unexpected("drag-out: " + text));
    };
    auto app = app_.lock();
    if (!app) return fail("the application is gone");
    if (dragging_) return fail("a drag is under way already");
    // With no check given, every drag is refused rather than let through.
    auto files = vet_ ? vet_(*app, paths) : Result<std::vector<std::filesystem::path>>(std::unexpected("no check"));
    if (!files) return fail(files.error());
    auto window = app->window(window_label);
    if (!window) return fail("window " + window_label + " not found");
    auto handle = native_handle(*window);
    if (!handle) return fail(handle.error());
    // Set before the platform call: if the drag ends while that call is still running, `ended`
    // clears the flag, and setting it afterwards would block later drags.
    dragging_ = true;
    // `done` is copied, because `fail` still needs it if the start fails. The weak reference lets
    // the page get its reply even when this object is gone.
    auto ended = [weak = weak_from_this(), done](platform::FileDragEnd end) {
      if (auto self = weak.lock()) self->dragging_ = false;
      log::info(kTarget, "drag-out: the drag ended ({})", end_name(end));
      done(CommandReply("null"));
    };
    auto started = platform::start_file_drag(*handle, *files, platform::FileDragActions::copy, std::move(ended));
    if (!started) {
      dragging_ = false;
      return fail(started.error());
    }
    log::info(kTarget, "drag-out: a drag of {} file(s) from {} started", files->size(), window_label);
  }

 private:
  WeakApp app_;
  DragOut::Vet vet_;
  bool dragging_ = false;  // main thread
};

}  // namespace

Result<void> DragOut::setup(App& app) {
  (void)app.manage<FileDragOut>(std::make_shared<SystemFileDragOut>(app.downgrade(), vet_));
  return {};
}

}  // namespace quorvantel::shell::plugins
