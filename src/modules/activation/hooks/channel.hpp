#pragma once
// The input channel between the hook thread and the engine thread: bounded, never blocking
// the sender, and with a stop or a wake that ends a waiting receiver's wait at once. Closed when
// every sender is gone.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "modules/activation/hooks/input_event.hpp"

namespace quorvantel::modules::activation::hooks {

inline constexpr std::size_t kInputChannelCapacity = 256;

class InputChannel {
 public:
  enum class Received : std::uint8_t { event, timed_out, woken, stopped, closed };

  class Sender {
   public:
    explicit Sender(std::shared_ptr<InputChannel> channel);
    Sender(const Sender& other);
    Sender& operator=(const Sender&) = delete;
    ~Sender();
    // False when the channel is full or no receiver listens any more; never waits.
    bool try_send(const InputEvent& event) const { return channel_->try_push(event); }

   private:
    std::shared_ptr<InputChannel> channel_;
  };

  static std::shared_ptr<InputChannel> create(std::size_t capacity = kInputChannelCapacity);
  explicit InputChannel(std::size_t capacity) : capacity_(capacity) {}

  // Waits up to `timeout` for an event, or with no time-out when there is none; a stop request
  // or a wake ends the wait at once.
  Received receive(InputEvent& out, std::optional<std::chrono::milliseconds> timeout);
  void request_stop();
  // The next receive returns `woken` unless an event comes first (its turn sees the news too).
  void wake();
  // The receiver is gone: later sends fail.
  void close_receiver();
  std::size_t pending() const;

 private:
  bool try_push(const InputEvent& event);
  void add_sender();
  void drop_sender();

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<InputEvent> queue_;
  std::size_t senders_ = 0;
  bool stopped_ = false;
  bool woken_ = false;
  bool receiver_gone_ = false;
};

}  // namespace quorvantel::modules::activation::hooks
