/*
 * Checks how add_stash_item treats paths that are neither regular files nor folders, calling it
 * through the fixture's real router. A device or FIFO given as the path itself leaves a warning in
 * the log, an empty stash and no event, while a FIFO inside an added folder is only missing from
 * the staged copy.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

using Devices = testing::Commands;

// Neither may reach a blocking job: /dev/zero would fill the disk, a FIFO wait for ever.
TEST_F(Devices, DevicesAndFifosAreRefusedAtOnce) {
  const auto fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The log line quotes the resolved path, so links in the temporary folder's path are resolved
  // here too.
  const auto fifo_text = platform::path_to_utf8(platform::real_path(fifo).value());
  struct Case {
    std::string path;
    std::string line;
  };
  for (const auto& c : {Case{"/dev/zero", "add_stash_item: rejected path: Rejected system path: /dev/zero"},
                        Case{fifo_text, "add_stash_item: rejected path: Not a file or folder: " + fifo_text}}) {
    SCOPED_TRACE(c.path);
    log::Capture capture;
    std::string args = R"({"path":)";
    json::append_string(args, c.path);
    // The caller gets no error: the reason for the refusal shows only in the log.
    EXPECT_EQ(call("add_stash_item", args + "}"), "ok null");
    EXPECT_TRUE(capture.contains(log::Level::warn, kCommandsTarget, c.line));
  }
  EXPECT_TRUE(state->stash->snapshot()->empty());
  EXPECT_TRUE(events().empty());
}

// Inside a folder, entries that are neither files, folders nor links are left out.
TEST_F(Devices, FolderCopiesSkipFifos) {
  const auto folder = dir.path() / "box";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a.txt") << "a";
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  std::string args = R"({"path":)";
  json::append_string(args, folder.string());
  EXPECT_THAT(call("add_stash_item", args + "}"), ::testing::StartsWith("ok {"));
  const auto staged = platform::path_from_utf8(state->stash->snapshot()->front().stagedPath.value());
  EXPECT_TRUE(std::filesystem::exists(staged / "a.txt"));
  // symlink_status does not follow links, so even a dangling link named pipe would fail this.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staged / "pipe")));
}

}  // namespace
}  // namespace quorvantel::commands
