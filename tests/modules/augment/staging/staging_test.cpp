/*
 * Checks the rules that decide which folders belong to staged items, how folders are copied and
 * measured, and which of them a sweep may delete. Recognising a UUID is the base: the id of a
 * path, the folder of an item and the choice of orphans build on it. The tests of the root and the
 * sweep first point the root at a temporary folder, so that nothing outside it is touched.
 */
#include "modules/augment/staging/staging.hpp"

#include <gtest/gtest.h>

#include "modules/augment/staging/testing.hpp"
#include "platform/names.hpp"
#include "support/links.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::augment::staging {
namespace {

using quorvantel::testing::present;
using quorvantel::testing::TempDir;
using quorvantel::testing::write;

constexpr std::string_view kId = "5f0c3a1e-0000-4000-8000-000000000001";

TEST(Staging, UuidForms) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  // Case does not matter, and the hyphens may be missing altogether. Braces are accepted around
  // the hyphenated form but not around 32 bare digits, and the g fails because it is not a
  // hexadecimal digit.
  for (const auto& c : {Case{kId, true}, Case{"5F0C3A1E-0000-4000-8000-000000000001", true},
                        Case{"5f0c3a1e000040008000000000000001", true},
                        Case{"{5f0c3a1e-0000-4000-8000-000000000001}", true},
                        Case{"urn:uuid:5f0c3a1e-0000-4000-8000-000000000001", true},
                        Case{"5f0c3a1e-0000-4000-8000-00000000000g", false}, Case{"{5f0c3a1e000040008000000000000001}", false},
                        Case{"notes", false}, Case{"", false}}) {
    EXPECT_EQ(parses_as_uuid(c.text), c.ok) << c.text;
  }
}

TEST(Staging, IdOfAStagedPath) {
  EXPECT_EQ(staging_id_of("/r/" + std::string(kId) + "/report.pdf"), std::string(kId));
  EXPECT_EQ(staging_id_of("/r/notes/report.pdf"), std::nullopt);
  EXPECT_EQ(staging_id_of("report.pdf"), std::nullopt);
}

TEST(Staging, RootIsRecreatedAndItemFoldersAreOnlyUuidsDirectlyBelowIt) {
  TempDir t;
  testing::override_staging_root(t / "root");
  // With the folder removed, the call to staging_root below is what has to bring it back.
  ASSERT_TRUE(platform::remove_all(t / "root"));
  EXPECT_EQ(staging_root(), t / "root");
  EXPECT_TRUE(present(t / "root"));

  const auto in_root = platform::path_to_utf8(t / "root" / kId / "f.txt");
  EXPECT_EQ(item_folder_of(in_root), t / "root" / kId);
  EXPECT_EQ(item_folder_of(platform::path_to_utf8(t / "root" / kId)), t / "root" / kId);
  // The last path starts with the root and a valid id, but its two parent steps lead out to "home"
  // beside the root. A comparison of leading parts alone would accept it.
  for (const auto& p : {t / "root" / "f.txt", t / "root", t / "elsewhere" / kId / "f.txt", t / "root" / "notes" / "f",
                        t / "root" / kId / ".." / ".." / "home" / "f"}) {
    EXPECT_EQ(item_folder_of(platform::path_to_utf8(p)), std::nullopt) << p;
  }
}

TEST(Staging, CopyDirMergesCopiesLinksAsLinksAndDirSizeSums) {
  TempDir t;
  write(t / "src/a.txt", "12345");
  write(t / "src/sub/b.txt", "123");
  write(t / "dst/a.txt", "old old old");
  write(t / "dst/keep.txt", "k");
  ASSERT_TRUE(copy_dir_recursive(t / "src", t / "dst"));
  // 9 is 5 for the replaced a.txt, 3 for sub/b.txt and 1 for keep.txt, which exists only in the
  // destination and must survive the merge. The old a.txt had 11 bytes.
  EXPECT_EQ(dir_size(t / "dst"), 9u);
  EXPECT_EQ(dir_size(t / "dst/a.txt"), 5u);

  write(t / "outside/x", "x");
  QV_ASSERT_LINK(quorvantel::testing::make_dir_link(t / "outside", t / "src/link"));
  ASSERT_TRUE(copy_dir_recursive(t / "src", t / "dst2"));
  const auto link = platform::link_metadata(t / "dst2/link");
  EXPECT_TRUE(link && link->is_link) << "a folder link is made again, not copied as a folder";
  // 5 and 3 bytes for the two real files. Following the link would add the byte in outside/x and
  // give 9.
  EXPECT_EQ(dir_size(t / "dst2"), 8u);
}

TEST(Staging, OrphanSweepKeepsWhatItMust) {
  TempDir t;
  testing::override_staging_root(t / "root");
  const std::string orphan = "5f0c3a1e-0000-4000-8000-00000000000a";
  const std::string referenced = "5f0c3a1e-0000-4000-8000-00000000000b";
  const std::string busy = "5f0c3a1e-0000-4000-8000-00000000000c";
  const std::string upper = "5F0C3A1E-0000-4000-8000-00000000000D";
  for (const auto& id : {orphan, referenced, busy, upper}) write(t / "root" / id / "f", "x");
  write(t / "root/notes/f", "x");
  write(t / "root/loose.txt", "x");
  write(t / "outside/f", "x");
  const std::string linked = "5f0c3a1e-0000-4000-8000-00000000000e";
  QV_ASSERT_LINK(quorvantel::testing::make_dir_link(t / "outside", t / "root" / linked));

  // A folder is protected in two ways, by an id in the set or by the callback saying that it is in
  // use. The set holds the id ending in d in lower case while the folder on disk is in capitals,
  // so it does not match.
  const auto swept = sweep_orphan_staging_dirs({referenced, "5f0c3a1e-0000-4000-8000-00000000000d"},
                                               [&](std::string_view id) { return id == busy; });
  ASSERT_TRUE(swept);
  EXPECT_EQ(*swept, 2u) << "the orphan and the folder protected only by another spelling";
  EXPECT_FALSE(present(t / "root" / orphan));
  EXPECT_FALSE(present(t / "root" / upper));
  // notes and loose.txt do not carry a UUID as their name. The link does, but it is not a real
  // folder, and outside/f shows that nothing was deleted through it.
  for (const auto& kept : {t / "root" / referenced, t / "root" / busy, t / "root/notes", t / "root/loose.txt",
                           t / "root" / linked, t / "outside/f"}) {
    EXPECT_TRUE(present(kept)) << kept;
  }
}

}  // namespace
}  // namespace quorvantel::modules::augment::staging
