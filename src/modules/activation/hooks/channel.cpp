/*
 * A bounded queue that carries input events from any number of senders to a receiver that can wait
 * with or without a time limit. One mutex guards the queue, the sender count and the stop, wake
 * and receiver flags, and each change the receiver may be waiting for is followed by a
 * notification.
 */
#include "modules/activation/hooks/channel.hpp"

#include <utility>

namespace quorvantel::modules::activation::hooks {

std::shared_ptr<InputChannel> InputChannel::create(std::size_t capacity) {
  return std::make_shared<InputChannel>(capacity);
}

InputChannel::Sender::Sender(std::shared_ptr<InputChannel> channel) : channel_(std::move(channel)) {
  channel_->add_sender();
}
// A copy counts as a sender of its own, since each destructor takes one off the count.
InputChannel::Sender::Sender(const Sender& other) : channel_(other.channel_) { channel_->add_sender(); }
InputChannel::Sender::~Sender() { channel_->drop_sender(); }

bool InputChannel::try_push(const InputEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // Refuses instead of waiting when full, so the pushing thread is not held up by a slow
    // receiver; the event is then lost unless the caller acts on false.
    if (receiver_gone_ || queue_.size() >= capacity_) return false;
    queue_.push_back(event);
  }
  ready_.notify_one();
  return true;
}

void InputChannel::add_sender() {
  std::lock_guard lock(mutex_);
  ++senders_;
}

void InputChannel::drop_sender() {
  {
    std::lock_guard lock(mutex_);
    --senders_;
  }
  // The last sender leaving must wake a receiver that waits without a limit, or it would never see
  // the count reach 0.
  ready_.notify_all();
}

InputChannel::Received InputChannel::receive(InputEvent& out, std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return stopped_ || woken_ || !queue_.empty() || senders_ == 0; };
  if (timeout) {
    if (!ready_.wait_for(lock, *timeout, ready)) return Received::timed_out;
  } else {
    ready_.wait(lock, ready);
  }
  // A stop wins over queued events, which stay unread.
  if (stopped_) return Received::stopped;
  // The wake is used up even when an event is returned, so the caller then sees event and no
  // separate woken.
  const bool woken = std::exchange(woken_, false);
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
    return Received::event;
  }
  // Closed is reached only with an empty queue, so events left by the last sender are delivered
  // first.
  return woken ? Received::woken : Received::closed;
}

void InputChannel::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

void InputChannel::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  ready_.notify_all();
}

// Drops what is queued and makes later pushes return false.
void InputChannel::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  queue_.clear();
}

std::size_t InputChannel::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace quorvantel::modules::activation::hooks
