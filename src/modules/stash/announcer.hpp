#pragma once
// Tells the windows that the stash changed, then the dock when a change asks for it, without
// making each change pay for the whole list. A short list is told at every change, on the
// caller's thread, as is a change after a quiet spell. Once the list told last was long, changes
// that follow within `gap` of that telling wait and are told together, with the list as it is
// then, by a thread of the announcer's own: a burst costs one telling a gap, not one a change.
// The last change is always told, and a dock refresh a change asked for is posted after the
// windows were told of a list that holds that change.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "util/clock.hpp"

namespace quorvantel::modules::stash {

class ChangeAnnouncer {
 public:
  // Tells the windows of the current list, then refreshes the dock when `refresh_dock`; the
  // number of items it told.
  using Send = std::function<std::size_t(bool refresh_dock)>;

  struct Options {
    std::shared_ptr<util::Clock> clock = util::steady_clock();
    util::Clock::duration gap = std::chrono::milliseconds(100);
    // Lists shorter than this cost less to tell than a change costs to make: no gap after them.
    std::size_t long_list = 200;
  };

  ChangeAnnouncer(Send send, Options options);
  explicit ChangeAnnouncer(Send send) : ChangeAnnouncer(std::move(send), Options{}) {}
  ChangeAnnouncer(const ChangeAnnouncer&) = delete;
  ChangeAnnouncer& operator=(const ChangeAnnouncer&) = delete;
  // Nothing is told afterwards; a telling in progress on another thread ends first.
  ~ChangeAnnouncer();

  // The list changed. Any thread.
  void changed(bool refresh_dock);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // the announcer's thread holds it too
};

}  // namespace quorvantel::modules::stash
