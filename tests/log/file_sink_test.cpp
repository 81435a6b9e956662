/*
 * Checks the log file sink: the format of a line, rotation by size, appending to an earlier file,
 * and the level filter. Each test opens a sink in a folder of its own with a clock it supplies, so
 * times and rotated names are exact. The files are read back while the sink is still open, so a
 * written line must already be in the file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "log/file_sink.hpp"

namespace quorvantel::log {
namespace {

namespace fs = std::filesystem;

// Only picks a path and clears what an earlier run left; creating the folder is up to the sink or
// the test. Declare it before the sink, so that the sink is destroyed before the folder is
// removed. It needs a running test, whose name is part of the path.
struct TempFolder {
  fs::path path;
  TempFolder() {
    path = fs::temp_directory_path() / ("qv-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Binary mode keeps the byte counts exact where text mode would translate line ends.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A set, because directory iteration has no fixed order.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

Record rec(Level level, std::string message) { return {level, "quorvantel_lib", std::move(message)}; }

TEST(FileSink, LineHasTimeLevelTargetMessage) {
  // Milliseconds are padded to three digits: 89 becomes 089.
  EXPECT_EQ(format_line({2026, 3, 4, 5, 6, 7, 89}, {Level::warn, "quorvantel_lib::state", "state: x"}),
            "[2026-03-04][05:06:07.089][WARN][quorvantel_lib::state] state: x\n");
}

TEST(FileSink, RotatesAtTheLimitKeepingEveryFullFileUnderItsDateName) {
  TempFolder dir;
  // The clock stands still, so every rotation falls in the same second and the date name alone
  // cannot tell the full files apart.
  platform::LocalTime now{2026, 12, 15, 4, 39, 10, 0};
  const std::string line = format_line(now, rec(Level::info, "m"));
  // Room for exactly two lines per file.
  auto sink = FileSink::open({dir.path, "quorvantel", 2 * line.size(), Level::info, [&] { return now; }});
  ASSERT_TRUE(sink.has_value()) << sink.error();
  // Two lines fill the file to exactly its limit, which does not yet rotate it; only a write that
  // would pass the limit does.
  for (int i = 0; i < 2; ++i) (*sink)->write(rec(Level::info, "m"));
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"quorvantel.log"}));

  (*sink)->write(rec(Level::info, "m"));  // third line: the full file moves aside
  // Seven lines are now written: three full files of two, and one line in quorvantel.log.
  for (int i = 0; i < 4; ++i) (*sink)->write(rec(Level::info, "m"));  // two more full files in the same second
  EXPECT_EQ(names(dir.path), (std::set<std::string>{"quorvantel.log", "quorvantel_2026-12-15_04-39-10.log",
                                                     "quorvantel_2026-12-15_04-39-10.log.bak",
                                                     "quorvantel_2026-12-15_04-39-10.log.bak.2"}));
  for (const auto& n : names(dir.path)) EXPECT_EQ(read(dir.path / n).size(), n == "quorvantel.log" ? line.size() : 2 * line.size()) << n;
}

TEST(FileSink, AppendsToAnExistingFileAndCountsItsSize) {
  TempFolder dir;
  fs::create_directories(dir.path);
  // The temporary stream closes at the end of this statement, so all 95 bytes are in the file
  // before the sink opens it.
  std::ofstream(dir.path / "quorvantel.log") << std::string(95, 'x');
  platform::LocalTime now{2026, 1, 2, 3, 4, 5, 0};
  auto sink = FileSink::open({dir.path, "quorvantel", 100, Level::info, [&] { return now; }});
  ASSERT_TRUE(sink.has_value());
  (*sink)->write(rec(Level::error, "e"));
  // The new line is 52 bytes, and 95 + 52 passes the limit of 100, so the old file moves aside
  // whole. Had counting begun at zero, the line would have been appended to it.
  EXPECT_EQ(read(dir.path / "quorvantel_2026-01-02_03-04-05.log"), std::string(95, 'x'));
  EXPECT_EQ(read(dir.path / "quorvantel.log"), format_line(now, rec(Level::error, "e")));
}

TEST(FileSink, DebugAndTraceNeverReachTheFile) {
  TempFolder dir;
  // Neither "logs" nor its parent exists yet, so open has to create both.
  auto sink = FileSink::open({dir.path / "logs", "quorvantel", kMaxLogFileBytes, Level::info, [] { return platform::LocalTime{}; }});
  ASSERT_TRUE(sink.has_value());
  add_sink(*sink);
  {
    // With the global level at trace, only the sink's own Level::info can keep the debug and trace
    // lines out.
    Capture capture;  // lowers the global level to trace
    debug("quorvantel_lib", "preferences: no saved payload, using defaults");
    trace("quorvantel_lib", "t");
    info("quorvantel_lib", "persister: drained pending writes on exit");
  }
  // Sinks are registered globally, so leaving this one would let later tests write to it.
  remove_sink(*sink);
  EXPECT_EQ(read(dir.path / "logs" / "quorvantel.log"),
            "[1970-01-01][00:00:00.000][INFO][quorvantel_lib] persister: drained pending writes on exit\n");
}

}  // namespace
}  // namespace quorvantel::log
