#include "modules/activation/hooks/channel.hpp"

namespace quorvantel::modules::activation::hooks {

std::shared_ptr<InputChannel> InputChannel::create(std::size_t capacity) {
  return std::make_shared<InputChannel>(capacity);
}

InputChannel::Sender::Sender(std::shared_ptr<InputChannel> channel) : channel_(std::move(channel)) {
  channel_->add_sender();
}
InputChannel::Sender::Sender(const Sender& other) : channel_(other.channel_) { channel_->add_sender(); }
InputChannel::Sender::~Sender() { channel_->drop_sender(); }

bool InputChannel::try_push(const InputEvent& event) {
  {
    std::lock_guard lock(mutex_);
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
  ready_.notify_all();
}

InputChannel::Received InputChannel::receive(InputEvent& out, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const bool woke = ready_.wait_for(lock, timeout, [&] { return stopped_ || !queue_.empty() || senders_ == 0; });
  if (stopped_) return Received::stopped;
  if (!queue_.empty()) {
    out = queue_.front();
    queue_.pop_front();
    return Received::event;
  }
  return woke ? Received::closed : Received::timed_out;
}

void InputChannel::request_stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  ready_.notify_all();
}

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
