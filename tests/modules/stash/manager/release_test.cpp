/*
 * Covers the way out of the stash: a moved-in item goes back to its origin, a copy or a snippet is
 * only dropped from the list, and an item that cannot go back stays listed with its file.
 * `release` does this for one item and answers with a ReleaseOutcome; `sweep_expired` does it for
 * those older than the given number of seconds on the fixture's clock and counts expired, put back
 * and failed items, in that order. Tests mostly stage with `moved_in` and then alter the origin's
 * folder to open or block the way back.
 */
#include <gtest/gtest.h>

#include "json/codec.hpp"
#include "modules/stash/manager/manager.hpp"
#include "modules/stash/manager/put_back_fixture.hpp"
#include "support/links.hpp"

namespace quorvantel::modules::stash {
namespace {

using quorvantel::testing::present;
using quorvantel::testing::write;

class Release : public quorvantel::testing::PutBack {
 protected:
  // Writes a file and stages it in move mode, so that the staged file is the only one and `path`
  // remembers where it came from. A source removal error would mean that the origin still holds
  // the file, which would spoil the tests of the way back.
  StashItem moved_in(std::string_view rel, std::string_view text = "data") {
    write(dir / rel, text);
    auto added = manager.add_path(platform::path_to_utf8(dir / rel), preferences::DragInMode::move);
    EXPECT_TRUE(added && !added->source_removal_error);
    return added->item;
  }
};

TEST_F(Release, MovedComesBackCopiedIsLeftAlone) {
  const auto moved = moved_in("home/m.txt");
  EXPECT_FALSE(present(dir / "home/m.txt"));
  EXPECT_EQ(manager.release(moved.id), (ReleaseOutcome{Released{"m.txt", *moved.path}}));
  EXPECT_TRUE(present(dir / "home/m.txt"));
  // A release can be undone like a removal. The item is listed again, but its origin now holds the
  // file, so the second release has nothing to put back and only drops the item.
  ASSERT_TRUE(manager.undo());
  EXPECT_EQ(manager.release(moved.id), ReleaseOutcome{RemovedOnly{"m.txt"}}) << "the first copy is there now";

  const auto copied = stage("c.txt", "original");
  EXPECT_EQ(manager.release(copied.id), ReleaseOutcome{RemovedOnly{"c.txt"}});
  EXPECT_EQ(read_text(dir / "src/c.txt"), "original");

  const auto text = manager.add_text("t");
  // A snippet has no origin path, so releasing it can only remove it.
  EXPECT_EQ(manager.release(text->id), ReleaseOutcome{RemovedOnly{"Text snippet"}});
  notified = 0;
  EXPECT_EQ(manager.release("nope"), ReleaseOutcome{NotFound{}});
  EXPECT_EQ(notified, 0);
}

TEST_F(Release, MissingParentFailsForAFileAndIsRecreatedForAFolder) {
  const auto file = moved_in("gone/f.txt");
  write(dir / "gone2/tree/x.txt", "x");
  auto tree = manager.add_path(platform::path_to_utf8(dir / "gone2/tree"), preferences::DragInMode::move);
  ASSERT_TRUE(tree);
  ASSERT_TRUE(platform::remove_all(dir / "gone"));
  ASSERT_TRUE(platform::remove_all(dir / "gone2"));

  // For a file the missing parent folder is an error, and the message names the file. For the
  // folder released below, the missing parents are created again.
  const auto failed = manager.release(file.id);
  ASSERT_TRUE(std::holds_alternative<RestoreFailed>(failed));
  EXPECT_NE(std::get<RestoreFailed>(failed).error.find("f.txt"), std::string::npos);
  // The undo slot is still empty, which shows that a failed release did not take the item off the
  // list.
  EXPECT_FALSE(manager.has_undo()) << "the item stays listed";
  EXPECT_EQ(manager.release(tree->item.id), (ReleaseOutcome{Released{"tree", *tree->item.path}}));
  EXPECT_TRUE(present(dir / "gone2/tree/x.txt"));
  EXPECT_EQ(ids(), (std::vector{file.id}));
}

// The staged copy is the only one while the origin does not hold it: it stays, listed, through
// later releases (which take the undo slot) and sweeps, until the origin is free again.
TEST_F(Release, TheOnlyCopyStaysWhileTheOriginDoesNotHoldIt) {
  const auto taken = moved_in("home/m.txt", "stashed");
  // Another file now occupies the origin. It must be neither overwritten nor mistaken for the
  // item's own file.
  write(dir / "home/m.txt", "someone else's");
  const auto lost = moved_in("gone/f.txt", "lost");
  ASSERT_TRUE(platform::remove_all(dir / "gone"));
  for (const auto& item : {taken, lost}) {
    const auto out = manager.release(item.id);
    EXPECT_TRUE(std::holds_alternative<RestoreFailed>(out)) << item.name << ": " << json::to_json(out);
  }
  // Two ordinary releases in a row each take the undo slot. Had the failed items been put there,
  // their folders would be gone by now.
  for (const char* name : {"o.txt", "p.txt"}) manager.release(stage(name).id);
  now += 100;
  // The two copies just released are no longer listed, so only the two stuck items expire, and
  // both fail again.
  EXPECT_EQ(manager.sweep_expired(10), (SweepCounts{2, 0, 2}));
  EXPECT_EQ(ids(), (std::vector{taken.id, lost.id}));
  EXPECT_EQ(read_text(staged(taken)), "stashed");
  EXPECT_EQ(read_text(staged(lost)), "lost");
  EXPECT_EQ(read_text(dir / "home/m.txt"), "someone else's");

  // Once the other file is gone the origin is free, and the same item that failed before goes back
  // with its own text.
  ASSERT_TRUE(platform::remove_entry(dir / "home/m.txt"));
  EXPECT_EQ(manager.release(taken.id), (ReleaseOutcome{Released{"m.txt", *taken.path}}));
  EXPECT_EQ(read_text(dir / "home/m.txt"), "stashed");
}

TEST_F(Release, LinksInsideAMovedInFolderComeBackAsLinks) {
  write(dir / "outside/secret.txt", "not to be copied");
  write(dir / "outside/tree/y.txt", "y");
  // Every row is run twice, once through a release and once through expiry. The last member says
  // that the entry must come back as a link.
  expect_put_back({
      {"a link to a file", [&](const auto& at) { return quorvantel::testing::make_file_link(dir / "outside/secret.txt", at); }, true},
      {"a link to a folder",
       [&](const auto& at) {
         return quorvantel::testing::links_supported() && quorvantel::testing::make_dir_link(dir / "outside/tree", at);
       },
       true},
  });
}

TEST_F(Release, NeverWritesThroughADanglingLinkOrIntoTheStagingRoot) {
  const auto moved = moved_in("home/m.txt");
  // The link's target does not exist, so a check that follows links would take the origin for
  // free, and writing there would create the file `elsewhere`.
  QV_ASSERT_LINK(quorvantel::testing::make_dangling_link(dir / "elsewhere", dir / "home/m.txt"));
  EXPECT_TRUE(std::holds_alternative<RestoreFailed>(manager.release(moved.id)));
  EXPECT_FALSE(present(dir / "elsewhere"));
  EXPECT_EQ(ids(), (std::vector{moved.id}));
  ASSERT_TRUE(platform::remove_all(dir / "home/m.txt"));
  ASSERT_TRUE(manager.remove(moved.id));

  // A duplicate's origin is a staged copy; restoring it would plant a file in the root.
  const auto a = stage("a.txt");
  auto dup = manager.add_path(*a.stagedPath);
  ASSERT_TRUE(dup);
  // This puts a in the undo slot. The clear that follows puts the duplicate there instead, which
  // deletes a's folder and leaves the duplicate's origin path empty.
  manager.remove(a.id);
  manager.clear();
  manager.clear();
  ASSERT_FALSE(present(staged(a)));
  EXPECT_FALSE(put_back_to_origin(dup->item).has_value());
  EXPECT_FALSE(present(staged(a)));
}

TEST_F(Release, JsonForm) {
  EXPECT_EQ(json::to_json((ReleaseOutcome{Released{"a", "/p"}})), R"({"kind":"released","name":"a","path":"/p"})");
  EXPECT_EQ(json::to_json(ReleaseOutcome{RestoreFailed{"a", "e"}}), R"({"kind":"restoreFailed","name":"a","error":"e"})");
  EXPECT_EQ(json::to_json(ReleaseOutcome{RemovedOnly{"a"}}), R"({"kind":"removedOnly","name":"a"})");
  EXPECT_EQ(json::to_json(ReleaseOutcome{NotFound{}}), R"({"kind":"notFound"})");
  // Reading does not depend on the order of the keys: the kind that selects the alternative comes
  // last here. An unknown kind is an error.
  const ReleaseOutcome back = *json::from_json_text<ReleaseOutcome>(R"({"path":"/p","name":"a","kind":"released"})");
  EXPECT_EQ(back, (ReleaseOutcome{Released{"a", "/p"}}));
  EXPECT_FALSE(json::from_json_text<ReleaseOutcome>(R"({"kind":"other"})"));
}

TEST_F(Release, TtlBoundaryAndZero) {
  now = 100'000;
  const auto item = stage("a.txt");
  auto untimed = item;
  untimed.id = "untimed";
  // A staging time of zero stands for no known time, so this item does not expire, however far the
  // clock runs.
  untimed.stagedAt = 0;
  manager.load_items({item, untimed}, false);
  // The age is now exactly the limit, 86'400 seconds, which is not yet expired; one second more
  // is, as the sweep at 86'401 shows.
  now = 100'000 + 86'400;
  EXPECT_EQ(manager.sweep_expired(86'400), SweepCounts{});
  EXPECT_EQ(manager.sweep_expired(0), SweepCounts{});
  now += 1'000'000;
  // A limit of zero turns expiry off, even for an item that is more than a million seconds old.
  EXPECT_EQ(manager.sweep_expired(0), SweepCounts{});
  now = 100'000 + 86'401;
  notified = 0;
  // The item was copied in, so it counts as expired but as neither put back nor failed.
  EXPECT_EQ(manager.sweep_expired(86'400), (SweepCounts{1, 0, 0}));
  EXPECT_EQ(ids(), (std::vector<std::string>{"untimed"}));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(manager.sweep_expired(86'400), SweepCounts{});
  EXPECT_EQ(notified, 1);
}

TEST_F(Release, ExpiryKeepsTheOnlyCopyWhenItCannotGoBack) {
  const auto moved = moved_in("home/m.txt");
  const auto copied = stage("c.txt");
  const auto orphaned = moved_in("lost/o.txt");
  ASSERT_TRUE(platform::remove_all(dir / "lost"));
  now += 100;
  notified = 0;
  // All three expire: the moved file goes back, the copy is dropped, and the one whose folder is
  // gone fails. The sweep notifies once for all of them.
  EXPECT_EQ(manager.sweep_expired(10), (SweepCounts{3, 1, 1}));
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(present(dir / "home/m.txt"));
  EXPECT_FALSE(present(folder(moved)));
  EXPECT_FALSE(present(folder(copied)));
  EXPECT_EQ(ids(), (std::vector{orphaned.id})) << "retried at the next sweep";
  EXPECT_TRUE(present(staged(orphaned)));

  // With the folder back, the next sweep succeeds without any other step, because the failed item
  // stayed listed.
  ASSERT_TRUE(platform::create_dirs(dir / "lost"));
  EXPECT_EQ(manager.sweep_expired(10), (SweepCounts{1, 1, 0}));
  EXPECT_TRUE(present(dir / "lost/o.txt"));
  EXPECT_FALSE(present(folder(orphaned)));
}

}  // namespace
}  // namespace quorvantel::modules::stash
