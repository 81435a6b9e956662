// Entries only POSIX has, inside a moved-in folder or as the staged file itself: put back
// without ever opening a device or a FIFO (one would never end, the other never answer).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "modules/stash/manager/put_back_fixture.hpp"

namespace quorvantel::testing {
namespace {

namespace fs = std::filesystem;
using modules::stash::ReleaseOutcome;
using modules::stash::RestoreFailed;

using PutBackLinux = PutBack;

bool symlink_to(const fs::path& target, const fs::path& at) { return ::symlink(target.c_str(), at.c_str()) == 0; }

TEST_F(PutBackLinux, DevicesAndFifosInsideAreNeverOpened) {
  ASSERT_TRUE(platform::create_dirs(dir / "outside"));
  ASSERT_EQ(::mkfifo((dir / "outside/fifo").c_str(), 0600), 0);
  expect_put_back({
      {"a link to /dev/zero", [](const fs::path& at) { return symlink_to("/dev/zero", at); }, true},
      {"a link to a FIFO", [&](const fs::path& at) { return symlink_to(dir / "outside/fifo", at); }, true},
      {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, false},
  });
}

// A staged file that is not a regular file (a hand-made or damaged folder) is refused, not
// opened, and stays listed.
TEST_F(PutBackLinux, AStagedFifoOrDeviceIsRefusedAndKept) {
  const auto fifo_dir = root() / util::new_uuid_v4();
  ASSERT_TRUE(platform::create_dirs(fifo_dir));
  ASSERT_EQ(::mkfifo((fifo_dir / "pipe").c_str(), 0600), 0);
  state::StashItem item;
  item.id = "fifo";
  item.name = "pipe";
  item.path = platform::path_to_utf8(dir / "home/pipe");
  item.stagedPath = platform::path_to_utf8(fifo_dir / "pipe");
  item.stagedAt = now;
  ASSERT_TRUE(platform::create_dirs(dir / "home"));
  manager.load_items({item}, false);
  EXPECT_TRUE(std::holds_alternative<RestoreFailed>(manager.release("fifo")));
  EXPECT_FALSE(present(dir / "home/pipe"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"fifo"}));

  // Staging a device through a link is refused the same way.
  ASSERT_TRUE(symlink_to("/dev/zero", dir / "zero"));
  EXPECT_FALSE(manager.add_path(platform::path_to_utf8(dir / "zero")));
}

}  // namespace
}  // namespace quorvantel::testing
