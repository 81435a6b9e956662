/*
 * Runs the dock's ingest job on Linux paths that need special care: a symbolic link, and a name
 * that is not valid UTF-8. Each test moves one path in, then checks the disk, the list, the events
 * and the pending count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "modules/stash/jobs/ingest.hpp"
#include "support/job_fixture.hpp"

namespace quorvantel::testing {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

struct IngestLinux : JobFixture {
  void run(const fs::path& path, bool move) {
    // The ingest is counted before the job starts, and both tests expect the same final count,
    // whether the file was stored or refused.
    pending->fetch_add(1);
    jobs::dock_ingest_job(context(), path, pending, move);
  }
};

TEST_F(IngestLinux, MovingALinkRemovesTheLinkAndKeepsItsTarget) {
  write(dir / "target.txt", "mine");
  fs::create_directories(dir / "drop");
  fs::create_symlink(dir / "target.txt", dir / "drop" / "link.txt");
  run(dir / "drop" / "link.txt", true);
  EXPECT_FALSE(present(dir / "drop" / "link.txt"));
  EXPECT_EQ(read_text(dir / "target.txt"), "mine");
  ASSERT_EQ(manager.snapshot()->size(), 1u);
  EXPECT_EQ(read_text(staged(manager.snapshot()->at(0))), "mine");
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post"));
  EXPECT_EQ(pending->load(), 7);
}

TEST_F(IngestLinux, APathThatIsNotUnicodeIsRefusedByItsDisplayName) {
  // The byte 0xFF never occurs in UTF-8, though Linux allows it in a file name. The display form
  // replaces it with U+FFFD, the bytes EF BF BD.
  const fs::path odd = dir / "drop" / "bad\xff.txt";
  write(odd, "x");
  run(odd, true);
  EXPECT_TRUE(present(odd));
  EXPECT_TRUE(manager.snapshot()->empty());
  const auto shown = platform::path_to_display(odd);
  EXPECT_NE(shown.find("bad\xEF\xBF\xBD.txt"), std::string::npos);
  EXPECT_EQ(payloads("dock-notify").at(0),
            json::to_json(state::DockNotification{
                state::DockNotificationKind::warn, "Couldn't stash that file",
                "Quorvantel couldn't read \"" + shown + "\". Permission denied or the file is gone."}));
  EXPECT_THAT(names(), ElementsAre("dock-notify", "notification-added", "stash-changed", "post"));
  EXPECT_EQ(pending->load(), 7);
}

}  // namespace
}  // namespace quorvantel::testing
