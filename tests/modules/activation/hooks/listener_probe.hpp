#pragma once
// Runs the platform's real listener on a thread of its own and keeps what it reports.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "modules/activation/hooks/listener.hpp"
#include "platform/thread.hpp"
#include "support/eventually.hpp"

namespace quorvantel::testing {

class ListenerProbe {
 public:
  using InputEvent = modules::activation::hooks::InputEvent;

  ListenerProbe() : listener_(modules::activation::hooks::make_platform_listener()) {
    thread_ = platform::spawn_named("test-hook", [this] {
      auto result = listener_->run(
          [this](const InputEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
          },
          displays_changed_);
      failed_ = !result.has_value();
      ended_ = true;
    });
  }
  ~ListenerProbe() { stop(); }

  void stop() {
    listener_->stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ended() const { return ended_; }
  bool failed() const { return failed_; }

  std::vector<InputEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // Calls `poke` until the listener reports something (it hooks in asynchronously).
  template <class Poke>
  bool wait_until_listening(Poke poke, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return eventually([&] { return !events().empty(); }, limit, [&] {
      poke();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time to report it before the next
      return false;
    });
  }
  // Waits until at least `count` events are in.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return eventually([&] { return events().size() >= count; }, limit);
  }

 private:
  std::unique_ptr<modules::activation::hooks::Listener> listener_;
  std::atomic<bool> displays_changed_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  std::vector<InputEvent> events_;
  std::thread thread_;
};

// A readable line per event, for comparing whole sequences.
inline std::string describe(const modules::activation::hooks::InputEvent& e) {
  using modules::activation::hooks::InputKind;
  using modules::activation::hooks::MouseButton;
  auto key = [&] { return std::to_string(static_cast<int>(e.key.name)) + "/" + std::to_string(e.key.code); };
  auto button = [&] {
    switch (e.button) {
      case MouseButton::left: return std::string("left");
      case MouseButton::right: return std::string("right");
      case MouseButton::middle: return std::string("middle");
      default: return std::string("other");
    }
  };
  switch (e.kind) {
    case InputKind::KeyDown: return "down " + key();
    case InputKind::KeyUp: return "up " + key();
    case InputKind::ButtonDown: return "press " + button();
    case InputKind::ButtonUp: return "release " + button();
    case InputKind::PointerMove:
      return "move " + std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y));
    case InputKind::Wheel: return "wheel";
  }
  return "?";
}

inline std::string key_line(bool down, std::string_view name) {
  const auto key = modules::activation::engine::key_from_code_name(name);
  modules::activation::hooks::InputEvent e =
      down ? modules::activation::hooks::InputEvent::key_down(key.value_or(modules::activation::engine::HookKey{}))
           : modules::activation::hooks::InputEvent::key_up(key.value_or(modules::activation::engine::HookKey{}));
  return describe(e);
}

// Both listener tests tap these keys, each pressed and released: a letter, a digit, and the
// right-hand and extended keys that share codes with others.
inline std::vector<std::string> tapped_key_lines() {
  std::vector<std::string> lines;
  for (std::string_view name : {"KeyS", "Digit0", "ControlRight", "AltRight", "ArrowUp"}) {
    lines.push_back(key_line(true, name));
    lines.push_back(key_line(false, name));
  }
  return lines;
}

}  // namespace quorvantel::testing
