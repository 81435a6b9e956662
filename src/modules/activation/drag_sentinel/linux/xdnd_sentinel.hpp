#pragma once
// The Linux sentinel: an override-redirect, input-only window that says it understands XDND and
// refuses every drop, served by the thread `quorvantel-dnd` over an X connection of its own.
// Other threads only leave requests and wake it; they never wait on it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "modules/activation/engine/triggers.hpp"

namespace quorvantel::modules::activation::drag_sentinel {

class XdndSentinel {
 public:
  // Opens `display_name` (none: $DISPLAY) and starts the thread; none when the display or the
  // extensions it needs are missing (logged).
  static std::unique_ptr<XdndSentinel> start(std::optional<std::string> display_name = std::nullopt);
  ~XdndSentinel();
  XdndSentinel(const XdndSentinel&) = delete;
  XdndSentinel& operator=(const XdndSentinel&) = delete;

  // The band covers `zone`, stacked directly below `dock_window` (0: on top of everything). It
  // is mapped only once an XDND source took the selection during the current press, so a plain
  // click or a window drag never meets it.
  void raise(const engine::DwellZone::Rect& zone, std::uintptr_t dock_window);
  void lower();
  void reposition();
  bool file_drag_over_edge() const { return file_drag_->load(); }
  std::uintptr_t window() const { return window_; }
  // The band is mapped right now (tests).
  bool mapped() const { return mapped_->load(); }

  // The requests the thread serves.
  struct Shared;

 private:
  XdndSentinel() = default;
  void wake();

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<std::atomic<bool>> file_drag_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> mapped_ = std::make_shared<std::atomic<bool>>(false);
  std::uintptr_t window_ = 0;
  std::thread thread_;
};

}  // namespace quorvantel::modules::activation::drag_sentinel
