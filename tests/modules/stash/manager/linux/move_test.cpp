// Moves that cannot be a rename: from another volume (a tmpfs), and trees holding links.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/file_identity.hpp"
#include "support/stash_fixture.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A folder on /dev/shm, removed with everything in it.
struct OtherVolume {
  fs::path path = fs::path("/dev/shm") / ("qv-test-" + util::new_uuid_v4());
  OtherVolume() { (void)platform::create_dirs(path); }
  ~OtherVolume() { (void)platform::remove_all(path); }
};

using MoveLinux = StashFixture;

TEST_F(MoveLinux, AcrossVolumesTheTreeIsCopiedVerifiedAndThenRemoved) {
  OtherVolume other;
  ASSERT_TRUE(platform::create_dirs(root()));
  const auto here = file_identity(root()), there = file_identity(other.path);
  if (!here || !there || here->first == there->first) GTEST_SKIP() << "/dev/shm is not another volume here";
  write(other.path / "tree/a.txt", "abc");
  write(other.path / "tree/sub/b.txt", "de");
  write(other.path / "one.txt", "hello");
  for (const char* name : {"tree", "one.txt"}) {
    SCOPED_TRACE(name);
    const auto source = other.path / name;
    const auto before = file_identity(source);
    const auto added = manager.add_path(platform::path_to_utf8(source), preferences::DragInMode::move);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->source_removal_error, std::nullopt);
    EXPECT_FALSE(present(source));
    EXPECT_NE(file_identity(staged(added->item)), before);
    EXPECT_EQ(added->item.sizeBytes, 5u);
  }
  const auto items = *manager.snapshot();
  EXPECT_EQ(read_text(staged(items.at(0)) / "sub/b.txt"), "de");
  EXPECT_EQ(read_text(staged(items.at(1))), "hello");
}

// A link inside a moved tree that cannot be renamed is made again as a link: what it points
// to is neither read nor copied, and the copy is whole, so the source goes.
TEST_F(MoveLinux, ATreeHoldingAFileLinkIsCopiedWithTheLinkItself) {
  write(dir / "outside.txt", "mine");
  write(dir / "src/tree/a.txt", "abc");
  ASSERT_EQ(::symlink((dir / "outside.txt").c_str(), (dir / "src/tree/link.txt").c_str()), 0);
  const auto added = manager.add_path(platform::path_to_utf8(dir / "src/tree"), preferences::DragInMode::move);
  ASSERT_TRUE(added) << added.error();
  EXPECT_FALSE(added->source_removal_error);
  EXPECT_FALSE(present(dir / "src/tree"));
  EXPECT_EQ(read_text(dir / "outside.txt"), "mine");
  const auto link = platform::link_metadata(staged(added->item) / "link.txt");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_link);
  EXPECT_EQ(added->item.sizeBytes, 3u);
}

}  // namespace
}  // namespace quorvantel::testing
