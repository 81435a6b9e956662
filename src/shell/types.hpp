#pragma once
// Plain values the shell's callers and backends share: results, geometry, monitors, events
// and run events.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

namespace quorvantel::shell {

// Shell operations fail with a text that names the cause.
template <class T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> failure(std::string text) { return std::unexpected(std::move(text)); }

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

// An application event: a name and its payload as JSON text.
struct Event {
  std::string name;
  std::string payload;
  // Held for a page that does not listen to it yet: it gets the newest once it does.
  bool held = false;
};

using ListenerId = std::uint64_t;
using EventHandler = std::function<void(const Event&)>;

struct RunEvent {
  enum class Kind { ready, exit_requested, exit };
  Kind kind = Kind::ready;
  int exit_code = 0;  // for exit_requested and exit
};

}  // namespace quorvantel::shell
