/*
 * Turns log records into text lines and appends them to a file, or prints them to standard output.
 * A file write filters by level, reads the clock once, reopens the file if an earlier attempt left
 * it closed, rotates when the line would not fit, then writes and flushes. The byte count kept
 * beside the stream decides when to rotate. Neither sink has a lock, so calls must come one at a
 * time, as they do under the logger's mutex.
 */
#include "log/file_sink.hpp"

#include <fmt/format.h>

#include <system_error>

namespace quorvantel::log {
namespace {

// Level numbers grow with detail: a limit of info (2) keeps warn (1) and drops debug (3).
bool keeps(Level limit, Level level) { return static_cast<int>(level) <= static_cast<int>(limit); }

}  // namespace

std::string format_line(const platform::LocalTime& t, const Record& r) {
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}.{:03}][{}][{}] {}\n", t.year, t.month, t.day, t.hour, t.minute,
                     t.second, t.millisecond, level_name(r.level), r.target, r.message);
}

std::string rotated_name(const std::string& base, const platform::LocalTime& t,
                         const std::function<bool(const std::string&)>& taken) {
  const std::string name = fmt::format("{}_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.log", base, t.year, t.month, t.day,
                                       t.hour, t.minute, t.second);
  // Names go down to the second, so two rotations within one second need the suffixes below.
  if (!taken(name)) return name;
  const std::string bak = name + ".bak";
  if (!taken(bak)) return bak;
  for (int n = 2;; ++n) {
    std::string numbered = fmt::format("{}.{}", bak, n);
    if (!taken(numbered)) return numbered;
  }
}

std::expected<std::shared_ptr<FileSink>, std::string> FileSink::open(FileSinkOptions options) {
  std::error_code ec;
  std::filesystem::create_directories(options.folder, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", options.folder.string(), ec.message()));
  std::shared_ptr<FileSink> sink(new FileSink(std::move(options)));
  if (!sink->reopen()) return std::unexpected(fmt::format("cannot open {}", sink->path().string()));
  return sink;
}

bool FileSink::reopen() {
  if (file_.is_open()) file_.close();
  const auto p = path();
  file_.clear();
  // Binary mode keeps "\n" one byte on Windows too, so `size_` matches the bytes on disk.
  file_.open(p, std::ios::binary | std::ios::app);
  std::error_code ec;
  const auto size = std::filesystem::file_size(p, ec);
  size_ = ec ? 0 : size;
  return file_.is_open();
}

void FileSink::rotate(const platform::LocalTime& at) {
  file_.close();
  const auto folder = options_.folder;
  const std::string name = rotated_name(options_.base_name, at, [&](const std::string& n) {
    std::error_code ec;
    return std::filesystem::exists(folder / n, ec);
  });
  std::error_code ec;
  // A failed rename (a reader holding the file on Windows) keeps the old file growing: a record
  // is worth more than the size limit, and the next write tries again.
  std::filesystem::rename(path(), folder / name, ec);
  reopen();
}

void FileSink::write(const Record& record) {
  if (!keeps(options_.level, record.level)) return;
  const auto at = options_.clock();
  const std::string line = format_line(at, record);
  if (!file_.is_open() && !reopen()) return;
  // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte one
  // rotates. An empty file takes a line of any length.
  if (size_ > 0 && size_ + line.size() > options_.max_bytes) {
    rotate(at);
    if (!file_.is_open()) return;
  }
  file_.write(line.data(), static_cast<std::streamsize>(line.size()));
  file_.flush();
  if (file_) {
    size_ += line.size();
  } else {
    // A failed write is not counted, and clearing the stream's error lets the next record try
    // again.
    file_.clear();
  }
}

void FileSink::flush() {
  if (file_.is_open()) file_.flush();
}

void StdoutSink::write(const Record& record) {
  if (!keeps(level_, record.level)) return;
  const std::string line = format_line(clock_(), record);
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void StdoutSink::flush() { std::fflush(stdout); }

}  // namespace quorvantel::log
