/*
 * Replaces the default console output with its own sinks at setup and takes them out again in the
 * destructor.
 */
#include "shell/plugins/logger.hpp"

#include "shell/app.hpp"

namespace quorvantel::shell::plugins {

Logger::~Logger() {
  if (file_) log::remove_sink(file_);
  if (stdout_) log::remove_sink(stdout_);
  if (file_ || stdout_) log::set_console(true);
}

Result<void> Logger::setup(App& app) {
  log::set_level(options_.level);
  log::set_console(false);
  // Standard output is attached before the log folder is looked up, so the warnings below have
  // somewhere to go when there is no file.
  if (options_.standard_output) {
    stdout_ = std::make_shared<log::StdoutSink>(options_.level);
    log::add_sink(stdout_);
  }
  auto folder = app.log_dir();
  if (!folder) {
    log::warn("quorvantel_lib::shell", "logger: no log file: {}", folder.error());
    return {};
  }
  auto sink = log::FileSink::open({*folder, options_.base_name, options_.max_file_bytes, options_.level});
  if (!sink) {
    log::warn("quorvantel_lib::shell", "logger: no log file: {}", sink.error());
    return {};
  }
  file_ = *sink;
  log::add_sink(file_);
  return {};
}

}  // namespace quorvantel::shell::plugins
