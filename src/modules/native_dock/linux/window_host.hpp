#pragma once
// The dock window on Linux, owned by the main thread (GTK may be called there only): a popup
// window with an RGBA visual titled "QuorvantelDock" that paints the newest frame handed to
// it, takes clicks only on the parts it is told, accepts file drops and runs drags out.
// The dock thread hands it work through post-style calls; what happens on the window goes
// back through the sink, which must not block.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "modules/native_dock/dock_window.hpp"

namespace quorvantel::modules::native_dock::linux_host {

// One frame as the window shows it: premultiplied B, G, R, A bytes, rows top-down, stride
// width * 4, placed at (x, y) in screen pixels.
struct DockImage {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class WindowHost {
 public:
  // Runs one report on the dock thread.
  using Sink = std::function<void(std::function<void(DockWindowEvents&)>)>;

  // Main thread, GTK initialised. None when the window cannot be made.
  static std::shared_ptr<WindowHost> create(Sink sink);
  virtual ~WindowHost() = default;

  // The X window id.
  virtual std::uintptr_t xid() const = 0;
  // Any thread; carried out on the main thread in order. Frames handed in faster than the
  // main thread paints are skipped to the newest.
  virtual void present(DockImage image) = 0;
  // The parts that take clicks, from the next frame on.
  virtual void set_input(std::vector<Rect> parts) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void begin_drag(std::vector<std::filesystem::path> paths) = 0;
  // Main thread: destroys the window; later calls do nothing.
  virtual void destroy() = 0;
};

// Main thread: initialises GTK once; false when there is no display.
bool init_toolkit();

}  // namespace quorvantel::modules::native_dock::linux_host
