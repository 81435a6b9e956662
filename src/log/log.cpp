/*
 * Hands each log record to the registered sinks and then to a console logger, all held in one
 * process-wide state. A write checks the level without locking, copies the record, then holds the
 * mutex while the sinks and the console run, so they all see records in the same order. A sink
 * must therefore not log from its own write or flush, which would take that mutex again. The test
 * capture is itself a sink that opens up the level for its lifetime.
 */
#include "log/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace quorvantel::log {
namespace {

// The console goes through spdlog; our own sinks see the structured record.
struct State {
  std::mutex mutex;
  std::vector<std::shared_ptr<Sink>> sinks;
  std::shared_ptr<spdlog::logger> console;
  bool console_on = true;
  // Atomic because `enabled` reads it without the mutex.
  std::atomic<int> level{static_cast<int>(Level::info)};

  State() {
    console = std::make_shared<spdlog::logger>("quorvantel", std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
    console->set_pattern("%Y-%m-%dT%H:%M:%S.%e [%l] %v");
    // Lets everything through, so `level` above is the only filter; spdlog's own default would
    // drop debug and trace.
    console->set_level(spdlog::level::trace);
  }
};

State& state() {
  static State s;  // first use wins; never destroyed before other statics that log
  return s;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::error: return spdlog::level::err;
    case Level::warn: return spdlog::level::warn;
    case Level::info: return spdlog::level::info;
    case Level::debug: return spdlog::level::debug;
    case Level::trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  return "INFO";
}

void set_level(Level level) { state().level.store(static_cast<int>(level)); }

// Relaxed order is enough, since the level guards no other data. At info (2), warn (1) passes and
// debug (3) does not.
bool enabled(Level level) { return static_cast<int>(level) <= state().level.load(std::memory_order_relaxed); }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  auto& s = state();
  Record record{level, std::string(target), std::string(message)};
  std::lock_guard lock(s.mutex);
  // A failing sink must never take the caller down with it.
  for (const auto& sink : s.sinks) {
    try {
      sink->write(record);
    } catch (...) {
    }
  }
  if (s.console_on) {
    try {
      // The message goes in as an argument, so braces inside it are not read as format fields.
      s.console->log(to_spdlog(level), "{}: {}", target, message);
    } catch (...) {
    }
  }
}

void add_sink(std::shared_ptr<Sink> sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.push_back(std::move(sink));
}

void remove_sink(const std::shared_ptr<Sink>& sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::erase(s.sinks, sink);
}

void set_console(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.console_on = on;
}

void flush() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (const auto& sink : s.sinks) {
    try {
      sink->flush();
    } catch (...) {
    }
  }
  s.console->flush();
}

struct Capture::Impl final : Sink {
  // Readers of the capture do not hold the logger's mutex, so the records need their own.
  mutable std::mutex mutex;
  std::vector<Record> records;
  void write(const Record& r) override {
    std::lock_guard lock(mutex);
    records.push_back(r);
  }
};

Capture::Capture() : impl_(std::make_shared<Impl>()) {
  // Each capture restores the level it found, so nested captures must end in reverse order.
  previous_ = static_cast<Level>(state().level.load());
  set_level(Level::trace);
  add_sink(impl_);
}

Capture::~Capture() {
  // Waits for the logger's mutex, so no write to this sink is still running afterwards.
  remove_sink(impl_);
  set_level(previous_);
}

std::vector<Record> Capture::records() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

bool Capture::contains(Level level, std::string_view target, std::string_view message) const {
  std::lock_guard lock(impl_->mutex);
  return std::any_of(impl_->records.begin(), impl_->records.end(), [&](const Record& r) {
    return r.level == level && r.target == target && r.message == message;
  });
}

}  // namespace quorvantel::log
