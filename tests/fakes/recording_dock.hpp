/*
 * Stores posted messages along with a copy of the show request read from the watched slot, so
 * later changes to the slot do not alter earlier entries. make_recording_dock_handle() connects a
 * dock to a handle's slot and installs it as the port.
 */
#pragma once
// A dock for tests: records every posted message with the show request as it stood at the
// moment of the post.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "modules/native_dock/native_dock.hpp"

namespace quorvantel::fakes {

using modules::native_dock::DockShowRequest;
using modules::native_dock::NativeDockHandle;

class RecordingDock : public modules::native_dock::DockPort {
 public:
  struct Post {
    std::uint32_t message;
    std::uint64_t wparam;
    std::int64_t lparam;
    std::optional<DockShowRequest> request;
  };

  void post(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) override {
    std::optional<DockShowRequest> request;
    if (slot_) {
      // The slot's lock is released before `mutex_` is taken, so the two are never held together.
      std::lock_guard slot_lock(slot_->mutex);
      request = slot_->request;
    }
    std::lock_guard lock(mutex_);
    posts_.push_back({message, wparam, lparam, request});
  }

  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
  }
  // Takes no lock, so call it before other threads can post.
  void watch(std::shared_ptr<NativeDockHandle::ShowSlot> slot) { slot_ = std::move(slot); }

 private:
  mutable std::mutex mutex_;
  std::vector<Post> posts_;
  std::shared_ptr<NativeDockHandle::ShowSlot> slot_;
};

inline NativeDockHandle make_recording_dock_handle(std::shared_ptr<RecordingDock> dock) {
  NativeDockHandle handle;
  handle.hwnd = 1;
  // Must come before the move below, which leaves `dock` null.
  dock->watch(handle.show_request);
  handle.port = std::move(dock);
  return handle;
}

}  // namespace quorvantel::fakes
