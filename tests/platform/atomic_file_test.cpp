/*
 * Checks that a write through a temporary file leaves either the complete new content or the old
 * state, with no stray file beside it. Each test works in a temporary folder of its own, writes
 * with write_file_atomically and reads back with read_file. Counting the folder's entries
 * afterwards shows whether a temporary file stayed behind. The later tests cover the clean-up of
 * leftovers by name and the two kinds of read failure.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs.hpp"

namespace quorvantel::platform {
namespace {

// Counts direct children only, files and folders alike, so a forgotten temporary file raises the
// number.
std::size_t entries_in(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(AtomicFile, CreatesThenReplacesAndLeavesNoTemporaryFile) {
  quorvantel::testing::TempDir dir;
  const std::string path = dir.file("state.json");
  ASSERT_TRUE(write_file_atomically(path, "first, and longer than the second"));
  // The second text is shorter on purpose: if the old file were overwritten without being cut, the
  // tail of the first text would still follow it.
  ASSERT_TRUE(write_file_atomically(path, "second"));
  EXPECT_EQ(read_file(path).value(), "second");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  ASSERT_TRUE(write_file_atomically(path, ""));
  EXPECT_EQ(read_file(path).value(), "");
}

TEST(AtomicFile, BinaryContentSurvivesWhole) {
  quorvantel::testing::TempDir dir;
  const std::string path = dir.file("blob");
  std::string bytes(200 * 1024, '\0');
  // 7 shares no factor with 256, so the bytes run through all 256 values, zero and line ends
  // included, and repeat every 256 bytes. Text-mode translation or a stop at a zero byte would
  // therefore show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(write_file_atomically(path, bytes));
  EXPECT_EQ(read_file(path).value(), bytes);
}

TEST(AtomicFile, ANewFileCanCarryTheTimeOfTheStateItHolds) {
  quorvantel::testing::TempDir dir;
  const std::string path = dir.file("stash.json");
  // Nanoseconds ending in 00, so the value is a whole number of 100 ns steps and survives a file
  // system that stores times that coarsely.
  const std::int64_t at = 1'760'000'000'123'456'700;
  ASSERT_TRUE(write_file_atomically(path, "dated", at));
  EXPECT_EQ(read_file(path).value(), "dated");
  EXPECT_EQ(platform::link_metadata(dir.path() / "stash.json")->modified, at);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicFile, MissingFolderIsAnErrorAndLeavesNothing) {
  quorvantel::testing::TempDir dir;
  const auto r = write_file_atomically(dir.file("no-such-folder/state.json"), "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("create"), std::string::npos) << r.error();
  EXPECT_EQ(entries_in(dir.path()), 0u);
}

TEST(AtomicFile, ReplacingAFolderFailsAndKeepsIt) {
  quorvantel::testing::TempDir dir;
  std::filesystem::create_directory(dir.path() / "taken");
  // The folder is given content so that the test can tell a kept folder from one removed and made
  // anew.
  std::ofstream(dir.path() / "taken" / "inside") << "kept";
  const auto r = write_file_atomically(dir.file("taken"), "x");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("replace"), std::string::npos) << r.error();
  EXPECT_EQ(read_file(dir.file("taken/inside")).value(), "kept");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicFile, OnlyLeftoversOfTheNamedFileAreRemoved) {
  quorvantel::testing::TempDir dir;
  // Taking one name from the writer's own generator ties the clean-up pattern to what is really
  // written; the fixed names below probe its edges.
  const std::string leftover = atomic_temp_name(dir.file("stash.json"));
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {std::filesystem::path(leftover).filename().string(), true},
      {"stash.json.0123456789abcdef.tmp", true},
      {"stash.json", false},                        // the state file itself
      {"stash.json.89ABCDEF01234567.tmp", false},   // not what the writer makes
      {"stash.json.0123456789abcde.tmp", false},    // one digit short
      {"preferences.json.0123456789abcdef.tmp", false},
      {"xstash.json.0123456789abcdef.tmp", false},
  };
  for (const auto& c : cases) std::ofstream(dir.path() / c.name) << "x";
  std::filesystem::create_directory(dir.path() / "stash.json.fedcba9876543210.tmp");  // folders stay

  // Two is the number of cases marked as removed. The folder's name fits the pattern too, but it
  // is neither deleted nor counted.
  EXPECT_EQ(remove_atomic_leftovers(dir.path().string(), "stash.json"), 2u);
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "stash.json.fedcba9876543210.tmp"));
}

TEST(AtomicFile, ReadTellsAMissingFileFromAnUnreadableOne) {
  quorvantel::testing::TempDir dir;
  const auto missing = read_file(dir.file("absent"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
  const auto folder = read_file(dir.str());
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().not_found);
  EXPECT_FALSE(folder.error().message.empty());
}

}  // namespace
}  // namespace quorvantel::platform
