/*
 * Exercises the file system helpers on real files, folders and links, each test in its own
 * temporary folder. Much of it turns on one distinction: whether a call acts on a link itself or
 * on what the link points at. Removal, size sums and exclusive copies must stay on the link's
 * side, while metadata follows it. Tests often use tree_size on a single file as a quick check of
 * its length, so the lengths of the sample texts matter.
 */
#include "platform/fs.hpp"

#include <gtest/gtest.h>

#include "platform/names.hpp"
#include "platform/atomic_file.hpp"
#include "support/links.hpp"
#include "support/non_regular_files.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::platform {
namespace {

using testing::present;
using quorvantel::testing::TempDir;
using testing::write;

TEST(Fs, RemoveAllRemovesLinksButNeverWhatTheyPointAt) {
  TempDir t;
  write(t / "outside/keep.txt", "precious");
  write(t / "tree/a/b.txt", "x");
  // The link sits deep inside the tree and leads out of it, so a recursive delete that walked
  // through it would take keep.txt along.
  QV_ASSERT_LINK(testing::make_dir_link(t / "outside", t / "tree/a/link"));

  ASSERT_TRUE(platform::remove_all(t / "tree")) << "tree";
  EXPECT_FALSE(present(t / "tree"));
  EXPECT_TRUE(present(t / "outside/keep.txt"));
}

TEST(Fs, RemoveAllOfALinkRemovesOnlyTheLink) {
  TempDir t;
  write(t / "target/keep.txt", "precious");
  QV_ASSERT_LINK(testing::make_dir_link(t / "target", t / "link"));
  // Here the link is the very path handed in, not something met on the way down, so the starting
  // path needs the same check as the entries below it.
  const auto removed = platform::remove_all(t / "link");
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_FALSE(present(t / "link"));
  EXPECT_TRUE(present(t / "target/keep.txt"));
}

TEST(Fs, LinkMetadataSeesTheLinkAndMetadataItsTarget) {
  TempDir t;
  write(t / "target/f.txt", "abc");
  QV_ASSERT_LINK(testing::make_dir_link(t / "target", t / "link"));
  const auto own = link_metadata(t / "link");
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->is_link);
  // A link to a folder is not a plain folder when seen by itself, so code that descends only into
  // plain folders stops at it.
  EXPECT_FALSE(own->is_plain_dir());
  const auto followed = metadata(t / "link");
  ASSERT_TRUE(followed);
  EXPECT_TRUE(followed->is_plain_dir());
  const auto file = metadata(t / "target/f.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::file);
  EXPECT_EQ(file->size, 3u);
  const auto missing = link_metadata(t / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, FsErrorKind::not_found);
  // The message has to name the path that failed, not just the reason.
  EXPECT_NE(missing.error().message.find("nothing"), std::string::npos) << missing.error().message;
}

// Times are compared across files and folders (a folder younger than the manifest is kept),
// so what is set must read back as set, on the system's own resolution (100 ns on Windows).
TEST(Fs, ModifiedTimesOfFilesAndFoldersReadBackAsSet) {
  TempDir t;
  write(t / "folder/f.txt", "abc");
  // Two hours back, plus a fraction of a second. The 64-bit constant is needed because 7200 times
  // 1'000'000'000 is far beyond 32 bits.
  const FileTime at = file_time_now() - std::int64_t{7200} * 1'000'000'000 + 123'456'700;
  for (const auto& path : {t / "folder", t / "folder/f.txt"}) {
    SCOPED_TRACE(path_to_display(path));
    const auto before = link_metadata(path);
    ASSERT_TRUE(before);
    // The fresh entry must be newer than the time about to be set; otherwise the equal times below
    // could hold without set_modified doing anything.
    EXPECT_GT(before->modified, at);
    ASSERT_TRUE(set_modified(path, at));
    EXPECT_EQ(link_metadata(path)->modified, at);
    EXPECT_EQ(metadata(path)->modified, at);
  }
  EXPECT_FALSE(set_modified(t / "nothing", at));
}

TEST(Fs, SettingALinksTimeLeavesItsTargetAlone) {
  TempDir t;
  write(t / "target/f.txt", "abc");
  QV_ASSERT_LINK(testing::make_dir_link(t / "target", t / "link"));
  const auto target = link_metadata(t / "target")->modified;
  // One second earlier is enough to notice: had the call followed the link, the target would read
  // a second older than the time saved above.
  ASSERT_TRUE(set_modified(t / "link", target - 1'000'000'000));
  EXPECT_EQ(link_metadata(t / "target")->modified, target);
}

TEST(Fs, TreeSizeSumsFilesAndSkipsLinks) {
  TempDir t;
  write(t / "outside/big.bin", std::string(1000, 'x'));
  write(t / "tree/a.txt", "12345");
  write(t / "tree/sub/deeper/b.txt", "123");
  QV_ASSERT_LINK(testing::make_dir_link(t / "outside", t / "tree/sub/link"));
  // 5 + 3 bytes. Following the link would add the 1000 bytes outside and give 1008.
  EXPECT_EQ(tree_size(t / "tree"), 8u);
  // A link as the starting path counts as 0, and so does a missing path, so a result of 0 does not
  // show that the path exists.
  EXPECT_EQ(tree_size(t / "tree/sub/link"), 0u);
  EXPECT_EQ(tree_size(t / "missing"), 0u);
}

// What may move by one rename: only trees of folders and files, every part readable.
TEST(Fs, PlainTreeSizeRefusesAnyLinkAnywhereInTheTree) {
  TempDir t;
  write(t / "outside/big.bin", std::string(1000, 'x'));
  write(t / "plain/a.txt", "12345");
  write(t / "plain/sub/deeper/b.txt", "123");
  // An empty folder adds no bytes but must not make the tree count as refused.
  ASSERT_TRUE(create_dirs(t / "plain/empty"));
  write(t / "linked/a.txt", "12345");
  ASSERT_TRUE(create_dirs(t / "linked/sub"));
  QV_ASSERT_LINK(testing::make_dir_link(t / "outside", t / "linked/sub/link"));
  EXPECT_EQ(plain_tree_size(t / "plain"), 8u);
  EXPECT_EQ(plain_tree_size(t / "plain/a.txt"), 5u);
  // One link at any depth voids the whole answer, where tree_size would skip it and return 5. No
  // value also stands for a missing path, which keeps it apart from a real size of 0.
  EXPECT_EQ(plain_tree_size(t / "linked"), std::nullopt);
  EXPECT_EQ(plain_tree_size(t / "linked/sub/link"), std::nullopt);
  EXPECT_EQ(plain_tree_size(t / "missing"), std::nullopt);
}

TEST(Fs, ExclusiveCopyNeverOverwritesNorWritesThroughALink) {
  TempDir t;
  write(t / "src.txt", "new");
  write(t / "taken.txt", "old");
  // The link's target does not exist, so a check that follows the link would find the name free,
  // and the copy would then create the file "gone" through it.
  QV_ASSERT_LINK(testing::make_dangling_link(t / "gone", t / "dangling"));

  const auto taken = copy_file_exclusive(t / "src.txt", t / "taken.txt");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind, FsErrorKind::exists);
  EXPECT_EQ(tree_size(t / "taken.txt"), 3u);
  EXPECT_FALSE(copy_file_exclusive(t / "src.txt", t / "dangling"));
  EXPECT_FALSE(present(t / "gone"));

  ASSERT_TRUE(copy_file_exclusive(t / "src.txt", t / "fresh.txt"));
  EXPECT_EQ(tree_size(t / "fresh.txt"), 3u);
  // Missing parent folders are reported as not_found and are not created on the way.
  const auto no_parent = copy_file_exclusive(t / "src.txt", t / "no/such/dir.txt");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().kind, FsErrorKind::not_found);
}

TEST(Fs, CopyFileOverwritesAndCopiesThroughFileLinks) {
  TempDir t;
  write(t / "src.txt", "longer text");
  write(t / "dst.txt", "x");
  ASSERT_TRUE(platform::copy_file(t / "src.txt", t / "dst.txt"));
  // 11 is the length of "longer text", so the single byte that stood there before was replaced.
  EXPECT_EQ(tree_size(t / "dst.txt"), 11u);
  EXPECT_FALSE(platform::copy_file(t / "missing", t / "other"));
  write(t / "dir/f", "1");
  EXPECT_FALSE(platform::copy_file(t / "dir", t / "dir-copy")) << "a folder is no file";
}

TEST(Fs, FoldersRenameAndReplace) {
  TempDir t;
  ASSERT_TRUE(create_dirs(t / "a/b/c"));
  ASSERT_TRUE(create_dirs(t / "a/b/c")) << "existing folder is success";
  // The exclusive form treats an existing folder as an error, while create_dirs just above accepts
  // it. A caller that must own a new folder needs this one.
  const auto again = create_dir_exclusive(t / "a/b/c");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, FsErrorKind::exists);
  write(t / "a/file", "1");
  // Only an existing folder counts as success; a file in that place does not.
  EXPECT_FALSE(create_dirs(t / "a/file"));

  write(t / "one", "1");
  write(t / "two", "22");
  // The first path moves over the second. The size of 1 below shows that the content of "one" won
  // over the two bytes of "two".
  ASSERT_TRUE(replace_file(t / "one", t / "two"));
  EXPECT_FALSE(present(t / "one"));
  EXPECT_EQ(tree_size(t / "two"), 1u);
  ASSERT_TRUE(rename_path(t / "a", t / "moved"));
  EXPECT_TRUE(present(t / "moved/b/c"));

  const auto listed = list_dir(t / "moved");
  ASSERT_TRUE(listed);
  // The two entries are "b" and "file"; the listing does not go down to "c".
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_FALSE(list_dir(t / "nothing"));
}

TEST(Names, RoundTripOfUnicodeNames) {
  TempDir t;
  // The name mixes a two-byte and a four-byte UTF-8 sequence; the latter needs a surrogate pair
  // where paths are UTF-16, as on Windows. A hex escape runs on for as long as hex digits follow,
  // so the space and the dot also serve to end the escapes.
  const std::string name = "caf\xC3\xA9 \xF0\x9F\x93\x81.txt";
  const auto p = t.path() / path_from_utf8(name);
  write(p, "x");
  EXPECT_EQ(path_to_utf8(p.filename()), name);
  EXPECT_EQ(path_to_unicode(p.filename()), name);
  const auto listed = list_dir(t.path());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, name);
  EXPECT_TRUE(present(path_from_utf8(path_to_utf8(p))));
}

// Reads stop at the limit; a folder is an error.
TEST(Fs, ReadRegularFileReadsUpToItsLimit) {
  TempDir dir;
  write(dir / "a.txt", "hello world");
  EXPECT_EQ(read_regular_file(dir / "a.txt").value(), "hello world");
  // A file longer than the limit is cut, not refused: 5 gives the first five bytes, and 0 gives an
  // empty text that is still a success.
  EXPECT_EQ(read_regular_file(dir / "a.txt", 5).value(), "hello");
  EXPECT_EQ(read_regular_file(dir / "a.txt", 0).value(), "");
  EXPECT_TRUE(check_regular_file(dir / "a.txt"));
  EXPECT_FALSE(read_regular_file(dir.path()));
  EXPECT_FALSE(check_regular_file(dir.path()));
  EXPECT_EQ(read_regular_file(dir / "missing").error().kind, FsErrorKind::not_found);
}

// What is neither file nor folder is refused at once by every read, never waited on.
TEST(Fs, ReadsRefuseFifosSocketsAndDevicesWithoutWaiting) {
  TempDir dir;
  // Records whether at least one special file could be made, so that a system that supports none
  // reports a skip instead of a pass that checked nothing.
  bool any = false;
  for (const auto& special : quorvantel::testing::kSpecials) {
    SCOPED_TRACE(special.stem);
    const auto at = dir / special.stem;
    if (!quorvantel::testing::make_special(special.kind, at)) continue;
    any = true;
    EXPECT_FALSE(read_regular_file(at));
    EXPECT_FALSE(check_regular_file(at));
    EXPECT_FALSE(read_file(path_to_utf8(at)));
    EXPECT_FALSE(platform::copy_file(at, dir / "copy"));
    // The refusal has to come before the destination is created, or an empty copy would be left
    // behind.
    EXPECT_FALSE(present(dir / "copy"));
  }
  if (!any) GTEST_SKIP() << "this system has no FIFOs, sockets or device links";
}

}  // namespace
}  // namespace quorvantel::platform
