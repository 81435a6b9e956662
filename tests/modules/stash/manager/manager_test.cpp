/*
 * Runs the stash manager against real files in a temporary folder and checks both the item list
 * and the disk after each operation. Staging gives every item a folder under one root, and the
 * other calls reorder, replace, remove, restore or sweep what was staged. Removal has two stages:
 * the last removed item keeps its folder in a single undo slot, and the folder goes when another
 * removal takes the slot or an empty list is cleared. That is why several tests call `clear`
 * twice. Many tests set `notified` to zero after their set-up, so that it counts only the calls
 * under test.
 */
#include "modules/stash/manager/manager.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "log/log.hpp"
#include "support/file_identity.hpp"
#include "support/links.hpp"
#include "support/stash_fixture.hpp"

namespace quorvantel::modules::stash {
namespace {

using quorvantel::testing::present;
using quorvantel::testing::write;

class Manager : public quorvantel::testing::StashFixture {};

TEST_F(Manager, AddPathStagesACopyAtTheEnd) {
  const auto a = stage("a.txt", "hello");
  const auto b = stage("b.txt");
  EXPECT_EQ(ids(), (std::vector{a.id, b.id}));
  EXPECT_EQ(a.name, "a.txt");
  EXPECT_EQ(a.kind, state::StashItemKind::text);
  EXPECT_EQ(a.preview, "hello");
  EXPECT_EQ(a.sizeBytes, 5u);
  EXPECT_EQ(a.stagedAt, 1'000'000u);
  EXPECT_EQ(folder(a).parent_path(), root());
  // The folder has a name of its own, so it has to be found through `stagedPath` and cannot be
  // derived from the item's id.
  EXPECT_NE(folder(a).filename(), a.id);
  EXPECT_TRUE(present(dir / "src/a.txt")) << "copy mode keeps the source";
  // Each of the two stagings notifies once.
  EXPECT_EQ(notified, 2);
}

TEST_F(Manager, AddTextWritesTheSnippet) {
  const std::string text(2000, 'x');
  // The two escaped bytes are a single letter in UTF-8, so the size is 2000 + 2 = 2002 bytes,
  // while the preview is cut at 1500.
  const auto item = manager.add_text(text + "\xC3\xA9");
  ASSERT_TRUE(item);
  EXPECT_EQ(staged(*item).filename(), "snippet.txt");
  EXPECT_EQ(item->sizeBytes, 2002u);
  EXPECT_EQ(item->preview->size(), 1500u);
  // A snippet has no origin, which is why there is later nowhere to put it back to.
  EXPECT_EQ(item->path, std::nullopt);
}

TEST_F(Manager, MoveModeRemovesTheSourceOnlyAfterStaging) {
  write(dir / "src/tree/a.txt", "abc");
  write(dir / "src/tree/sub/b.txt", "de");
  const auto added = manager.add_path(platform::path_to_utf8(dir / "src/tree"), preferences::DragInMode::move);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->source_removal_error, std::nullopt);
  EXPECT_FALSE(present(dir / "src/tree"));
  // The size of a folder is the sum of the files in it, at any depth: 3 bytes in a.txt and 2 in
  // sub/b.txt.
  EXPECT_EQ(added->item.sizeBytes, 5u);
  EXPECT_EQ(added->item.mimeType, "inode/directory");
  EXPECT_TRUE(present(staged(added->item) / "sub/b.txt"));

  const auto missing = manager.add_path(platform::path_to_utf8(dir / "src/none"), preferences::DragInMode::move);
  EXPECT_FALSE(missing);
  // The one entry left is the folder of the tree staged above.
  EXPECT_EQ(platform::list_dir(root())->size(), 1u) << "a failed staging leaves no folder";
}

// Within one volume a move renames: the staged file or folder is the user's own (same
// identity), nothing stays at the source, and the size still counts every file.
TEST_F(Manager, AMoveWithinOneVolumeRenamesInsteadOfCopying) {
  write(dir / "src/tree/a.txt", "abc");
  write(dir / "src/tree/sub/b.txt", "de");
  ASSERT_TRUE(platform::create_dirs(dir / "src/tree/empty"));
  write(dir / "src/one.txt", "hello");
  const struct {
    const char* name;
    std::uint64_t size;
    const char* inner;  // a file inside a folder, which must keep its identity too
  } cases[] = {{"tree", 5, "sub/b.txt"}, {"one.txt", 5, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = dir / "src" / c.name;
    // The identity has to be read before the move, since nothing is left at the source afterwards
    // to compare with.
    const auto before = quorvantel::testing::file_identity(source);
    const auto inner_before = c.inner ? quorvantel::testing::file_identity(source / c.inner) : std::nullopt;
    ASSERT_TRUE(before);
    const auto added = manager.add_path(platform::path_to_utf8(source), preferences::DragInMode::move);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->source_removal_error, std::nullopt);
    EXPECT_FALSE(present(source));
    EXPECT_EQ(quorvantel::testing::file_identity(staged(added->item)), before);
    if (c.inner) {
      EXPECT_EQ(quorvantel::testing::file_identity(staged(added->item) / c.inner), inner_before);
    }
    EXPECT_EQ(added->item.sizeBytes, c.size);
    EXPECT_EQ(folder(added->item).parent_path(), root());
  }
  // Stagings append, so index 0 is the tree and index 1 the single file. The empty folder adds
  // nothing to the size, so only this check would notice its loss.
  EXPECT_TRUE(present(staged(manager.snapshot()->at(0)) / "empty"));
  EXPECT_EQ(manager.snapshot()->at(1).preview, "hello");
}

// A tree holding a link is never renamed: it goes the way of a copy, which makes the link
// again as a link (what it points to is not copied), and the source goes once the copy is whole.
TEST_F(Manager, AMoveOfATreeHoldingALinkIsCopiedNotRenamed) {
  write(dir / "outside/kept.txt", "kept");
  write(dir / "src/tree/a.txt", "abc");
  QV_ASSERT_LINK(quorvantel::testing::make_dir_link(dir / "outside", dir / "src/tree/link"));
  // A copy is a new file with another identity, so a difference after staging shows that the tree
  // was not renamed.
  const auto before = quorvantel::testing::file_identity(dir / "src/tree/a.txt");
  const auto added = manager.add_path(platform::path_to_utf8(dir / "src/tree"), preferences::DragInMode::move);
  ASSERT_TRUE(added) << added.error();
  EXPECT_FALSE(added->source_removal_error);
  EXPECT_NE(quorvantel::testing::file_identity(staged(added->item) / "a.txt"), before);
  const auto link = platform::link_metadata(staged(added->item) / "link");
  EXPECT_TRUE(link && link->is_link);
  EXPECT_FALSE(present(dir / "src/tree"));
  // Removing the source tree must take away the link itself and leave alone what it points to.
  EXPECT_TRUE(present(dir / "outside/kept.txt"));
  // Only the 3 bytes of a.txt count. Following the link would add the 4 bytes of kept.txt and give
  // 7.
  EXPECT_EQ(added->item.sizeBytes, 3u);
}

TEST_F(Manager, StagingRefusesTheRootItsAncestorsVolumeRootsAndMovesFromInside) {
  const auto item = stage("a.txt");
  // Each of these holds the staging root or is the root, so staging it would mean copying the root
  // into itself.
  for (const auto& p : {root(), dir.path(), root().root_path()}) {
    const auto r = manager.add_path(platform::path_to_utf8(p));
    ASSERT_FALSE(r) << p;
    EXPECT_FALSE(r.error().empty());
  }
  // A move would take the file away from the item that already owns it, so it is refused and the
  // file stays. A copy leaves the first item whole and is allowed.
  const auto from_inside = manager.add_path(*item.stagedPath, preferences::DragInMode::move);
  ASSERT_FALSE(from_inside);
  EXPECT_TRUE(present(staged(item)));
  EXPECT_TRUE(manager.add_path(*item.stagedPath)) << "duplicating a staged file is a copy";
}

TEST_F(Manager, AFolderLinkIsCopiedAsAFileAndFailsCleanly) {
  write(dir / "outside/f", "x");
  QV_ASSERT_LINK(quorvantel::testing::make_dir_link(dir / "outside", dir / "src-link"));
  // Here the link is itself the source, not an entry inside a tree. The call fails, the folder
  // behind the link keeps its file, and the root ends up empty, so the failure leaves no staging
  // folder.
  EXPECT_FALSE(manager.add_path(platform::path_to_utf8(dir / "src-link"), preferences::DragInMode::move));
  EXPECT_TRUE(present(dir / "outside/f"));
  EXPECT_TRUE(platform::list_dir(root())->empty());
}

TEST_F(Manager, RemoveThenUndoAndASecondRemoveDeletesTheFirstFolder) {
  const auto a = stage("a.txt");
  const auto b = stage("b.txt");
  const auto c = stage("c.txt");
  notified = 0;
  ASSERT_TRUE(manager.remove(a.id));
  EXPECT_TRUE(present(folder(a))) << "kept while undoable";
  EXPECT_EQ(manager.undo()->id, a.id);
  EXPECT_EQ(ids(), (std::vector{b.id, c.id, a.id})) << "undone items go to the end";
  // The undo above emptied the slot, so a second one finds nothing. It does not notify either: the
  // count of 2 below is one remove and one undo.
  EXPECT_EQ(manager.undo(), std::nullopt);
  EXPECT_EQ(notified, 2);

  ASSERT_TRUE(manager.remove(a.id));
  // There is one undo slot. Removing b takes it over from a, and from then on a cannot be
  // restored, so its folder is deleted at once.
  ASSERT_TRUE(manager.remove(b.id));
  EXPECT_FALSE(present(folder(a)));
  EXPECT_TRUE(present(folder(b)));
  EXPECT_EQ(manager.undo()->id, b.id);
  EXPECT_FALSE(manager.remove("nope"));
}

TEST_F(Manager, ClearKeepsTheLastUndoableAndClearingEmptyDiscardsIt) {
  const auto a = stage("a.txt");
  const auto b = stage("b.txt");
  const auto c = stage("c.txt");
  notified = 0;
  // With three items listed, clearing deletes the folders of a and b and puts c, the last one, in
  // the undo slot.
  manager.clear();
  EXPECT_TRUE(ids().empty());
  EXPECT_FALSE(present(folder(a)));
  EXPECT_FALSE(present(folder(b)));
  EXPECT_TRUE(present(folder(c)));
  EXPECT_EQ(manager.undo()->id, c.id);
  // The undo put c back in the list, so the first clear moves it to the slot again. The second
  // finds an empty list and drops the slot, and c's folder with it.
  manager.clear();
  manager.clear();
  EXPECT_FALSE(manager.has_undo());
  EXPECT_FALSE(present(folder(c)));
  // Three clears and one undo. The last clear counts too, although the list was already empty.
  EXPECT_EQ(notified, 4);
}

TEST_F(Manager, ReplaceDeletesTheOldFolderOnlyWhenThePathChanged) {
  const auto a = stage("a.txt");
  auto same = a;
  same.name = "renamed";
  manager.replace(a.id, same);
  EXPECT_TRUE(present(folder(a)));
  auto no_path = a;
  // An item without a staged path does not count as one with a different path. The folder is kept,
  // so the call after the check can put the original item back with its file still there.
  no_path.stagedPath.reset();
  manager.replace(a.id, no_path);
  EXPECT_TRUE(present(folder(a)));
  manager.replace(a.id, a);

  const auto b = stage("b.txt");
  auto moved = a;
  // Now the entry named by a's id points into b's folder, so nothing refers to a's own folder and
  // it is deleted.
  moved.stagedPath = b.stagedPath;
  notified = 0;
  EXPECT_TRUE(manager.replace(a.id, moved));
  EXPECT_FALSE(present(folder(a)));
  EXPECT_FALSE(manager.replace("nope", moved));
  // Only the successful replace notifies; the unknown id returns false and stays silent.
  EXPECT_EQ(notified, 1);
}

TEST_F(Manager, ReplaceManyAppendsEvenWithoutMatches) {
  const auto a = stage("a.txt");
  const auto b = stage("b.txt");
  state::StashItem zip;
  zip.id = "zip";
  // The unknown id is passed over, while b is taken out and its folder deleted.
  const std::vector<std::string> gone{b.id, "nope"};
  manager.replace_many(gone, zip);
  EXPECT_EQ(ids(), (std::vector<std::string>{a.id, "zip"}));
  EXPECT_FALSE(present(folder(b)));
  // With nothing to replace, the item is still appended. Ids are not checked for duplicates: the
  // list becomes a, zip, zip.
  manager.replace_many({}, zip);
  EXPECT_EQ(ids().size(), 3u);
}

TEST_F(Manager, MoveByClampsAndNotifiesOnlyOnChange) {
  const auto a = stage("a.txt");
  const auto b = stage("b.txt");
  const auto c = stage("c.txt");
  notified = 0;
  // None of these four calls changes the order: a step of zero, the first item up, the last item
  // down, and an unknown id.
  manager.move_by(a.id, 0);
  manager.move_by(a.id, -1);
  manager.move_by(c.id, 1);
  manager.move_by("nope", 1);
  EXPECT_EQ(notified, 0);
  // From index 0 a step of 5 would end past the list, so it is cut to the last index, 2.
  manager.move_by(a.id, 5);
  EXPECT_EQ(ids(), (std::vector{b.id, c.id, a.id}));
  // The smallest 32-bit number has no positive counterpart, so code that negates the step would
  // overflow. The item must simply land at index 0.
  manager.move_by(a.id, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(ids(), (std::vector{a.id, b.id, c.id}));
  EXPECT_EQ(notified, 2);
}

TEST_F(Manager, SelectionAndSnapshotsNeverChange) {
  const auto a = stage("a.txt");
  // A snapshot is a fixed picture of the list. The toggle below shows in `get` but not here, so a
  // reader can go on using a snapshot while the manager changes.
  const auto before = manager.snapshot();
  manager.toggle_selected(a.id);
  EXPECT_FALSE(before->at(0).selected);
  EXPECT_TRUE(manager.get(a.id)->selected);
  manager.set_all_selected(false);
  EXPECT_FALSE(manager.get(a.id)->selected);
  manager.clear();
  manager.clear();
  notified = 0;
  manager.set_all_selected(true);
  EXPECT_EQ(notified, 1) << "notifies on an empty list";
}

TEST_F(Manager, LoadItemsFlagsMissingAndResetsSelection) {
  auto present_item = stage("a.txt");
  present_item.selected = true;
  auto gone = present_item;
  gone.id = "gone";
  // The folder name is a well-formed UUID under the root, but nothing exists there, so the item is
  // flagged for its absent file.
  gone.stagedPath = platform::path_to_utf8(root() / "5f0c3a1e-0000-4000-8000-000000000001/x");
  notified = 0;
  // The second argument decides what happens to items without a file: false keeps them with
  // `missing` set, true drops them. Neither call notifies.
  manager.load_items({present_item, gone}, false);
  const auto list = manager.snapshot();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_FALSE(list->at(0).selected);
  EXPECT_FALSE(list->at(0).missing);
  EXPECT_TRUE(list->at(1).missing);
  manager.load_items({present_item, gone}, true);
  EXPECT_EQ(ids(), (std::vector{present_item.id}));
  EXPECT_EQ(notified, 0);
}

TEST_F(Manager, ReferencedIdsIncludeTheUndoItem) {
  const auto a = stage("a.txt");
  const auto b = stage("b.txt");
  manager.remove(b.id);
  const auto refs = manager.referenced_staging_ids();
  // b is no longer listed, but it can still be undone. A sweep that went by a set without it would
  // delete the folder that an undo needs.
  EXPECT_EQ(refs, (std::set<std::string>{folder(a).filename().string(), folder(b).filename().string()}));
}

TEST_F(Manager, AHandEditedStagedPathDeletesNothing) {
  write(dir / "user/Documents/thesis.txt", "years of work");
  state::StashItem evil;
  evil.id = "evil";
  evil.stagedPath = platform::path_to_utf8(dir / "user/Documents/thesis.txt");
  // The second item also lies outside the root, but in a folder with a UUID for a name. A check of
  // the name alone would let it through, so the location has to count as well.
  state::StashItem uuid_elsewhere = evil;
  uuid_elsewhere.id = "evil2";
  write(dir / "user/5f0c3a1e-0000-4000-8000-000000000001/f", "mine");
  uuid_elsewhere.stagedPath = platform::path_to_utf8(dir / "user/5f0c3a1e-0000-4000-8000-000000000001/f");
  log::Capture capture;
  manager.load_items({evil, uuid_elsewhere}, false);
  manager.remove("evil");
  // This pushes the first item out of the undo slot, the moment when its folder would be deleted.
  // The clear that follows does the same for the second item.
  manager.remove("evil2");
  manager.clear();
  manager.clear();
  EXPECT_TRUE(present(dir / "user/Documents/thesis.txt"));
  EXPECT_TRUE(present(dir / "user/5f0c3a1e-0000-4000-8000-000000000001/f"));
  bool warned = false;
  for (const auto& r : capture.records()) warned |= r.level == log::Level::warn;
  EXPECT_TRUE(warned);
}

TEST_F(Manager, RemovalNeverFollowsALinkOutOfTheFolder) {
  const auto a = stage("a.txt");
  write(dir / "outside/keep.txt", "precious");
  // The link is planted inside the staged folder, so deleting the folder has to remove the link as
  // an entry and not descend into it.
  QV_ASSERT_LINK(quorvantel::testing::make_dir_link(dir / "outside", folder(a) / "link"));
  manager.remove(a.id);
  manager.clear();
  manager.clear();
  EXPECT_FALSE(present(folder(a)));
  EXPECT_TRUE(present(dir / "outside/keep.txt"));
}

TEST_F(Manager, OrphanSweepSparesWorkInFlight) {
  const auto a = stage("a.txt");
  write(root() / "5f0c3a1e-0000-4000-8000-000000000001/f", "orphan");
  // The job's folder belongs to no item yet, just like the orphan. What tells them apart is that
  // `job` is still held, so the sweep counts 1 and not 2.
  auto job = manager.new_staging_folder();
  ASSERT_TRUE(job);
  write(job->path() / "out.zip", "half written");
  EXPECT_EQ(manager.sweep_orphan_folders(), 1u);
  EXPECT_TRUE(present(job->path() / "out.zip"));
  EXPECT_TRUE(present(folder(a)));
}

TEST_F(Manager, ConcurrentSweepsDuringStagingLoseNothing) {
  // A file of 1 MiB and 40 small ones make each staging last long enough for sweeps to fall in the
  // middle of it.
  write(dir / "src/big/a.bin", std::string(1 << 20, 'x'));
  for (int i = 0; i < 40; ++i) write(dir / "src/big" / ("f" + std::to_string(i)), "y");
  std::atomic<bool> done{false};
  std::thread sweeper([&] {
    while (!done) (void)manager.sweep_orphan_folders();
  });
  std::vector<std::string> staged_ids;
  for (int i = 0; i < 20; ++i) {
    auto r = manager.add_path(platform::path_to_utf8(dir / "src/big"));
    ASSERT_TRUE(r) << r.error();
    auto t = manager.add_text("t");
    ASSERT_TRUE(t) << t.error();
    // Removals and undos are mixed in so that the undo slot changes hands during sweeps too. At i
    // = 0 the snippet is removed and restored; at i = 3 the undo brings back the one removed at i
    // = 2.
    if (i % 2 == 0) manager.remove(t->id);
    if (i % 3 == 0) manager.undo();
  }
  done = true;
  sweeper.join();
  for (const auto& item : *manager.snapshot()) EXPECT_TRUE(present(staged(item))) << item.name;
}

TEST_F(Manager, ConvertingSetTellsWhetherItChanged) {
  // The result says whether the call changed anything, so setting the mark doubles as claiming the
  // id. The id need not belong to a staged item.
  EXPECT_TRUE(manager.set_converting("x", true));
  EXPECT_FALSE(manager.set_converting("x", true));  // held already: a second operation must not start
  EXPECT_TRUE(manager.is_converting("x"));
  EXPECT_TRUE(manager.set_converting("x", false));
  EXPECT_FALSE(manager.set_converting("x", false));
  EXPECT_FALSE(manager.is_converting("x"));
}

}  // namespace
}  // namespace quorvantel::modules::stash
