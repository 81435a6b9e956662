#include "shell/linux/gtk_init.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <mutex>

#include "log/log.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

std::once_flag once;
std::atomic<bool> ready{false};

}  // namespace

bool init_gtk_on_main_thread() {
  std::call_once(once, [] {
    // The windows' input shapes, move drags and the drag sentinel are X11's.
    gdk_set_allowed_backends("x11");
    ready = gtk_init_check(nullptr, nullptr) != FALSE;
    if (!ready) log::info("quorvantel_lib::shell::linux", "shell: no display; windows are recorded, not shown");
  });
  return ready;
}

bool gtk_ready() { return ready; }

}  // namespace quorvantel::shell::linux_gtk
