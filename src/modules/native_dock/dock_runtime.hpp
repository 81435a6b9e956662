#pragma once
// Starting the dock's window on its own thread, per target: `quorvantel-dock` creates the
// window, then builds the dock's logic there with `make`, and only then does the start
// return. The result is also the port every other thread posts dock messages through.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "modules/native_dock/dock_window.hpp"
#include "modules/native_dock/native_dock.hpp"

namespace quorvantel::modules::native_dock {

using MakeDockEvents = std::function<std::unique_ptr<DockWindowEvents>(DockWindow& window)>;

class RunningDock : public DockPort {
 public:
  // The dock window (HWND, X window id).
  virtual std::uintptr_t handle() const = 0;
  // Runs `task` on the dock thread and waits for it (not from the dock thread).
  virtual void run_on_dock(std::function<void(DockWindow&, DockWindowEvents&)> task) = 0;
  // Ends the dock thread and destroys the window (the program itself never does).
  virtual void stop() = 0;
};

// On the main thread. When the window cannot be made or the dock not built, the reason
// ("no display" only when GTK has none); nothing is logged here.
std::expected<std::shared_ptr<RunningDock>, std::string> start_dock_window(MakeDockEvents make);

}  // namespace quorvantel::modules::native_dock
