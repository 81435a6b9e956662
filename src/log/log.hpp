#pragma once
// The program's one logging interface. Every record carries a level and a target (the
// module path, such as "quorvantel_lib::modules::persistence"); messages begin with the
// component's short name and a colon. Sinks are shared by all targets: the console by
// default, the log file once start-up adds it, and a capture in tests.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::log {

enum class Level : unsigned char { error, warn, info, debug, trace };

std::string_view level_name(Level level);

struct Record {
  Level level;
  std::string target;
  std::string message;
};

// Records at `level` and more severe are kept; the default is info.
void set_level(Level level);
bool enabled(Level level);

void write(Level level, std::string_view target, std::string_view message);

template <class... A>
void error(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::error, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::warn, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  write(Level::info, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::debug)) write(Level::debug, target, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void trace(std::string_view target, fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::trace)) write(Level::trace, target, fmt::format(f, std::forward<A>(a)...));
}

// A destination for records besides the console; sinks are called under the logger's lock.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(const Record& record) = 0;
  virtual void flush() {}
};

void add_sink(std::shared_ptr<Sink> sink);
void remove_sink(const std::shared_ptr<Sink>& sink);
// Console output is on by default; tests and the windowed program turn it off.
void set_console(bool on);
void flush();

// Collects every record written while it lives (all levels down to trace), for tests.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Record> records() const;
  // True when some record has this level, target and message.
  bool contains(Level level, std::string_view target, std::string_view message) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Level previous_;
};

}  // namespace quorvantel::log
