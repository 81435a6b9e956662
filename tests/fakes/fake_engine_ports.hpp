#pragma once
// The engine's system links for tests: the real input state, the full-screen rule and a drag
// sentinel, each set by the test and recording what the engine asked.

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "modules/activation/engine/ports.hpp"

namespace quorvantel::fakes {

class FakeEnginePlatform final : public modules::activation::engine::EnginePlatform {
 public:
  using HookKey = modules::activation::engine::HookKey;
  bool fullscreen_app_active() override { return fullscreen; }
  bool key_is_down(const HookKey& key) override { return !released_keys.contains(key); }
  bool left_button_is_down() override { return !left_released; }
  std::optional<std::pair<double, double>> pointer_position() override { return pointer; }

  std::atomic<bool> fullscreen{false};
  std::set<HookKey> released_keys;  // the system says these are up
  std::atomic<bool> left_released{false};
  std::optional<std::pair<double, double>> pointer;
};

class FakeSentinel final : public modules::activation::engine::SentinelPort {
 public:
  bool available() const override { return present; }
  void raise(const modules::activation::engine::DwellZone::Rect& zone, std::uintptr_t dock_window) override {
    std::lock_guard lock(mutex);
    calls.push_back("raise " + std::to_string(static_cast<int>(zone.left)) + "," +
                    std::to_string(static_cast<int>(zone.top)) + " " +
                    std::to_string(static_cast<int>(zone.right - zone.left)) + "x" +
                    std::to_string(static_cast<int>(zone.bottom - zone.top)) + " under " + std::to_string(dock_window));
  }
  void lower() override {
    std::lock_guard lock(mutex);
    calls.push_back("lower");
    files = false;
  }
  bool file_drag_over_edge() const override { return files; }

  bool present = true;
  std::atomic<bool> files{false};
  std::mutex mutex;
  std::vector<std::string> calls;
};

}  // namespace quorvantel::fakes
