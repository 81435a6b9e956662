#pragma once
// The logger facility: the log file in the application's log folder and standard output, both
// at one level. It takes over from the default console output while the application lives.

#include <memory>
#include <string>

#include "log/file_sink.hpp"
#include "shell/plugin.hpp"

namespace quorvantel::shell::plugins {

struct LoggerOptions {
  std::string base_name = "quorvantel";
  std::uint64_t max_file_bytes = log::kMaxLogFileBytes;
  log::Level level = log::Level::info;
  bool standard_output = true;
};

class Logger final : public Plugin {
 public:
  explicit Logger(LoggerOptions options = {}) : options_(std::move(options)) {}
  ~Logger() override;
  std::string_view name() const override { return "logger"; }
  // A log folder that cannot be made is logged to standard output and start-up goes on.
  Result<void> setup(App& app) override;

 private:
  LoggerOptions options_;
  std::shared_ptr<log::Sink> file_;
  std::shared_ptr<log::Sink> stdout_;
};

}  // namespace quorvantel::shell::plugins
