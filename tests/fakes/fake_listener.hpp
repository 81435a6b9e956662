#pragma once
// A hook listener for tests: `run` waits until stopped; the test hands it events, which reach
// the callback on the test's thread, as the hook procedure would call it.

#include <condition_variable>
#include <mutex>

#include "modules/activation/hooks/listener.hpp"

namespace quorvantel::fakes {

class FakeListener final : public modules::activation::hooks::Listener {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void(const modules::activation::hooks::InputEvent&)>* callback = nullptr;
    std::atomic<bool>* displays_changed = nullptr;
    int runs = 0;
    int stops = 0;
    bool fail = false;

    // Waits until a listener runs, then calls its callback.
    void send(const modules::activation::hooks::InputEvent& event) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return callback != nullptr; });
      (*callback)(event);
    }
    bool listening() {
      std::lock_guard lock(mutex);
      return callback != nullptr;
    }
  };

  explicit FakeListener(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::expected<void, modules::activation::hooks::ListenError> run(
      const std::function<void(const modules::activation::hooks::InputEvent&)>& on_event,
      std::atomic<bool>& displays_changed) override {
    std::unique_lock lock(shared_->mutex);
    ++shared_->runs;
    if (shared_->fail) return std::unexpected(modules::activation::hooks::ListenError{"no hooks here", 5});
    shared_->callback = &on_event;
    shared_->displays_changed = &displays_changed;
    shared_->changed.notify_all();
    shared_->changed.wait(lock, [&] { return stopped_; });
    shared_->callback = nullptr;
    shared_->displays_changed = nullptr;
    return {};
  }

  void stop() override {
    std::lock_guard lock(shared_->mutex);
    stopped_ = true;
    ++shared_->stops;
    shared_->changed.notify_all();
  }

 private:
  std::shared_ptr<Shared> shared_;
  bool stopped_ = false;
};

}  // namespace quorvantel::fakes
