/*
 * Moves staged files from the old root under TMPDIR to a new one and checks what arrives, what
 * stays and what is counted. The fixture sets TMPDIR before a test body runs, and the tests then
 * fill the old root and migrate. The last test carries on into the stash, whose items must follow
 * their files.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/names.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::augment::staging {
namespace {

using quorvantel::testing::present;
using quorvantel::testing::TempDir;
using quorvantel::testing::write;

// Each test points TMPDIR at a folder of its own, so the legacy root is private to it.
class Migration : public ::testing::Test {
 protected:
  Migration() { ::setenv("TMPDIR", (t / "tmp").c_str(), 1); }
  ~Migration() override { ::unsetenv("TMPDIR"); }
  std::filesystem::path legacy() const { return t / "tmp/quorvantel"; }
  TempDir t;
};

TEST_F(Migration, NothingToMigrate) {
  EXPECT_EQ(migrate_legacy_staging(t / "new"), 0u);
  EXPECT_FALSE(present(t / "new"));
  ASSERT_TRUE(platform::create_dirs(legacy()));
  EXPECT_EQ(migrate_legacy_staging(legacy()), 0u) << "the legacy root is the root";
  EXPECT_TRUE(present(legacy()));
  EXPECT_EQ(migrate_legacy_staging(t / "new"), 0u);
  EXPECT_TRUE(present(t / "new"));
  EXPECT_FALSE(present(legacy())) << "an empty legacy root goes";
}

TEST_F(Migration, MovesEntriesAndKeepsExistingDestinations) {
  write(legacy() / "a/f.txt", "moved");
  write(legacy() / "b/f.txt", "legacy");
  write(t / "new/b/f.txt", "current");
  // Only a is counted, because b already exists at the destination. The size of 7 proves which b
  // survived: "current" has seven letters, "legacy" six. The old copy goes with the old root.
  EXPECT_EQ(migrate_legacy_staging(t / "new"), 1u);
  EXPECT_TRUE(present(t / "new/a/f.txt"));
  EXPECT_EQ(dir_size(t / "new/b/f.txt"), 7u);
  EXPECT_FALSE(present(legacy()));
}

TEST_F(Migration, ItemsInTheLegacyRootAreRebasedNotMissing) {
  const std::string id = "5f0c3a1e-0000-4000-8000-000000000001";
  write(legacy() / id / "f.txt", "x");
  state::StashItem item;
  item.id = "i";
  item.stagedPath = platform::path_to_utf8(legacy() / id / "f.txt");
  ASSERT_EQ(migrate_legacy_staging(t / "new"), 1u);
  std::vector<state::StashItem> items{item};
  // The rebase changes the stored path, not the file, so the migration has to come first;
  // otherwise the item would point at a file that is not there yet.
  stash::rebase_legacy_items(items, legacy(), t / "new");
  EXPECT_EQ(items[0].stagedPath, platform::path_to_utf8(t / "new" / id / "f.txt"));
  stash::StashManager m;
  m.load_items(items, false);
  EXPECT_FALSE(m.snapshot()->at(0).missing);
}

}  // namespace
}  // namespace quorvantel::modules::augment::staging
