#pragma once
// The log file: records at or above its level, one line each ("[date time][LEVEL][target]
// message"), in `<base>.log`. A write that would take the file past its limit first renames the
// full file to `<base>_YYYY-MM-DD_HH-MM-SS.log` and begins a new one. Log files are never
// deleted and a rotated file never replaces an earlier one.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <fstream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "log/log.hpp"
#include "platform/local_time.hpp"

namespace quorvantel::log {

inline constexpr std::uint64_t kMaxLogFileBytes = 10'485'760;

struct FileSinkOptions {
  std::filesystem::path folder;
  std::string base_name = "quorvantel";
  std::uint64_t max_bytes = kMaxLogFileBytes;
  Level level = Level::info;
  std::function<platform::LocalTime()> clock = platform::local_now;
};

// "[2026-12-15][04:39:10.123][INFO][quorvantel_lib] message\n"
std::string format_line(const platform::LocalTime& at, const Record& record);

// The name a full file is given at `at`, the first of `<base>_<date>.log`, then `.bak` appended,
// then `.bak.2`, `.bak.3`, ... that `taken` says is free.
std::string rotated_name(const std::string& base, const platform::LocalTime& at,
                         const std::function<bool(const std::string&)>& taken);

class FileSink final : public Sink {
 public:
  // Creates the folder when missing and appends to an existing file.
  static std::expected<std::shared_ptr<FileSink>, std::string> open(FileSinkOptions options);

  void write(const Record& record) override;
  void flush() override;

  std::filesystem::path path() const { return options_.folder / (options_.base_name + ".log"); }

 private:
  explicit FileSink(FileSinkOptions options) : options_(std::move(options)) {}
  bool reopen();
  void rotate(const platform::LocalTime& at);

  FileSinkOptions options_;
  std::ofstream file_;
  std::uint64_t size_ = 0;
};

// Standard output, at or above its level, in the file's line format.
class StdoutSink final : public Sink {
 public:
  explicit StdoutSink(Level level = Level::info, std::function<platform::LocalTime()> clock = platform::local_now)
      : level_(level), clock_(std::move(clock)) {}
  void write(const Record& record) override;
  void flush() override;

 private:
  Level level_;
  std::function<platform::LocalTime()> clock_;
};

}  // namespace quorvantel::log
