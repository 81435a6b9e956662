#include "modules/stash/announcer.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::stash {
namespace {
constexpr std::string_view kTarget = "quorvantel_lib::modules::stash";
}

struct ChangeAnnouncer::Shared {
  Send send;
  std::shared_ptr<util::Clock> clock;
  util::Clock::duration gap;
  std::size_t long_list = 0;

  std::mutex mutex;
  std::condition_variable cv;
  bool owed = false;
  bool refresh = false;
  bool stopped = false;
  bool thread_started = false;
  std::optional<std::thread::id> sender;  // the thread inside `send`, if any
  std::optional<util::Clock::time_point> last_told;
  std::size_t last_size = 0;

  bool quiet(util::Clock::time_point now) const {
    return !last_told || last_size < long_list || now - *last_told >= gap;
  }

  // Tells what is owed; called with the lock held and nobody sending.
  void tell(std::unique_lock<std::mutex>& lock) {
    const bool refresh_dock = std::exchange(refresh, false);
    owed = false;
    sender = std::this_thread::get_id();
    lock.unlock();
    std::size_t size = 0;
    try {
      size = send(refresh_dock);
    } catch (const std::exception& e) {
      log::error(kTarget, "stash: announcing the list failed: {}", e.what());
    } catch (...) {
      log::error(kTarget, "stash: announcing the list failed");
    }
    lock.lock();
    sender.reset();
    last_told = clock->now();
    last_size = size;
    cv.notify_all();
  }

  // The announcer's thread: tells what is owed once the gap since the last telling has passed.
  static void run(const std::shared_ptr<Shared>& self) {
    auto& s = *self;
    std::unique_lock lock(s.mutex);
    for (;;) {
      s.cv.wait(lock, [&] { return s.stopped || (s.owed && !s.sender); });
      if (s.stopped) return;
      const auto now = s.clock->now();
      if (!s.quiet(now)) {
        const auto wait = *s.last_told + s.gap - now;
        lock.unlock();
        s.clock->sleep_for(wait);
        lock.lock();
        continue;
      }
      s.tell(lock);
    }
  }
};

ChangeAnnouncer::ChangeAnnouncer(Send send, Options options) : shared_(std::make_shared<Shared>()) {
  shared_->send = std::move(send);
  shared_->clock = std::move(options.clock);
  shared_->gap = options.gap;
  shared_->long_list = options.long_list;
}

ChangeAnnouncer::~ChangeAnnouncer() {
  auto& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.stopped = true;
  // What `send` uses may go once this returns; unless the telling thread itself ends the
  // announcer, its telling ends first.
  s.cv.wait(lock, [&] { return !s.sender || *s.sender == std::this_thread::get_id(); });
  s.cv.notify_all();
  // The thread may be sleeping out a gap; it holds the shared part and ends when it wakes.
}

void ChangeAnnouncer::changed(bool refresh_dock) {
  auto& s = *shared_;
  std::unique_lock lock(s.mutex);
  if (s.stopped) return;
  s.owed = true;
  s.refresh = s.refresh || refresh_dock;
  if (!s.sender && s.quiet(s.clock->now())) s.tell(lock);
  if (!s.owed || s.stopped) return;
  if (!s.thread_started) {
    s.thread_started = true;
    platform::spawn_detached("quorvantel-announce", [self = shared_] { Shared::run(self); });
  }
  s.cv.notify_all();
}

}  // namespace quorvantel::modules::stash
