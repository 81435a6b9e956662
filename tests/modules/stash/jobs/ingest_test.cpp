/*
 * Drops files, folders and links on the stash and checks what is staged, what happens to the
 * source and what the user is told. Launching raises a shared pending counter and each job lowers
 * it again, so a balanced run ends at the fixture's starting value of 7. Jobs that fail, are
 * refused or throw must still announce the list, lower the counter and post a refresh to the dock.
 * Most tests use a pool of one thread to get a fixed order, while the last one loads the shared
 * pool with thousands of files.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>

#include "modules/stash/jobs/ingest.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "support/high_water.hpp"
#include "support/links.hpp"
#include "support/job_fixture.hpp"
#include "support/non_regular_files.hpp"

namespace quorvantel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Adds source files, a blocking drop and a sorted view of the stash to the shared job fixture.
struct Ingest : JobFixture {
  std::vector<fs::path> sources(std::initializer_list<std::string_view> names) {
    std::vector<fs::path> out;
    for (auto name : names) {
      // Each file holds its own name as text, so a staged copy can be matched to its item by
      // reading it.
      write(dir / "drop" / name, name);
      out.push_back(dir / "drop" / name);
    }
    return out;
  }
  // Runs the jobs of one drop, one after the other, on a pool of its own; returns when they
  // have all ended.
  void drop(const jobs::JobContext& ctx, std::vector<fs::path> paths, bool move) {
    // One thread keeps the events of different jobs from mixing. The pool ends with this function,
    // and that is what makes the call wait for its jobs.
    util::WorkerPool pool(1);
    jobs::launch_ingest_jobs(ctx, std::move(paths), pending, move, pool);
  }
  std::vector<std::string> names_in_stash() const {
    std::vector<std::string> out;
    for (const auto& i : *manager.snapshot()) out.push_back(i.name);
    // Sorted, so callers compare which items are there and not the order in which they were
    // staged.
    std::ranges::sort(out);
    return out;
  }
};

TEST_F(Ingest, MoveModeStagesEachFileThenRemovesItsSource) {
  auto ctx = context();
  // Staging of b fails: its source must stay, while a and c move.
  ctx.ops.stage = [real = ctx.ops.stage](modules::stash::StashManager& s, std::string_view source,
                                         preferences::DragInMode mode) {
    EXPECT_EQ(mode, preferences::DragInMode::move);
    // The source must still be there when staging begins; removing it any earlier would lose the
    // file if staging failed.
    EXPECT_TRUE(present(platform::path_from_utf8(source)));
    if (source.ends_with("b.txt")) return std::expected<modules::stash::StashManager::Added, std::string>(
                                             std::unexpected("refused"));
    return real(s, source, mode);
  };
  drop(ctx, sources({"a.txt", "b.txt", "c.txt"}), true);
  EXPECT_EQ(pending->load(), 7);
  EXPECT_EQ(names_in_stash(), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_FALSE(present(dir / "drop" / "a.txt"));
  EXPECT_TRUE(present(dir / "drop" / "b.txt"));
  EXPECT_FALSE(present(dir / "drop" / "c.txt"));
  // The content equals the name, so this shows that each item got its own file's bytes before the
  // source went away.
  for (const auto& item : *manager.snapshot()) EXPECT_EQ(read_text(staged(item)), item.name);

  // Per job: its notice (b only), "stash-changed", then the post with the counter lowered.
  const auto& got = settled();
  // Three jobs with a list and a post each make 6, and the notice for b adds 2: one event to the
  // dock and one for the history.
  ASSERT_EQ(got.size(), 3u * 2 + 2);
  int posts = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].name != "post") continue;
    ++posts;
    // A post comes straight after a list, so the dock is not asked to refresh before the windows
    // were told.
    EXPECT_EQ(got[i - 1].name, "stash-changed");
  }
  EXPECT_EQ(posts, 3);
  EXPECT_THAT(payloads("dock-notify"),
              ElementsAre(R"({"kind":"warn","title":"Couldn't stash that file","message":"Quorvantel couldn't read )"
                          R"(\"b.txt\". Permission denied or the file is gone."})"));
}

TEST_F(Ingest, CopyModeKeepsTheSourceAndAnnouncesTheNewList) {
  drop(context(), sources({"keep.txt"}), false);
  EXPECT_TRUE(present(dir / "drop" / "keep.txt"));
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post"));
  EXPECT_EQ(payloads("stash-changed")[0], json::to_json(*manager.snapshot()));
  // The text holds the counter as it stood when the post was made. It already reads 7, so the job
  // lowered it first.
  EXPECT_EQ(payloads("post")[0], "42 pending 7");
  EXPECT_EQ(pending->load(), 7);
}

TEST_F(Ingest, MoveModeRemovesAFolderWholeAndALinkButNeverItsTarget) {
  write(dir / "drop" / "tree" / "sub" / "x.txt", "x");
  // Lies outside the dropped folder, so it can disappear only if the removal follows the link.
  write(dir / "elsewhere" / "kept.txt", "kept");
  drop(context(), {dir / "drop" / "tree"}, true);
  EXPECT_FALSE(present(dir / "drop" / "tree"));
  ASSERT_EQ(manager.snapshot()->size(), 1u);
  // The folder arrives with its inner structure, not just its top level.
  EXPECT_TRUE(present(staged(manager.snapshot()->at(0)) / "sub" / "x.txt"));

  QV_ASSERT_LINK(make_dir_link(dir / "elsewhere", dir / "drop" / "link"));
  drop(context(), {dir / "drop" / "link"}, true);
  // Whether the link itself could be staged or not, what it points at is untouched.
  EXPECT_TRUE(present(dir / "elsewhere" / "kept.txt"));
  EXPECT_EQ(pending->load(), 7);
}

TEST_F(Ingest, FailuresStillAnnounceLowerTheCounterAndPost) {
  // Taken before the drop, to show that a failed one sends the same list again and not a changed
  // one.
  const auto before = json::to_json(*manager.snapshot());
  drop(context(), {dir / "drop" / "gone.txt"}, false);
  EXPECT_THAT(names(), ElementsAre("dock-notify", "notification-added", "stash-changed", "post"));
  EXPECT_EQ(payloads("stash-changed")[0], before);
  EXPECT_EQ(payloads("post")[0], "42 pending 7");
  // The failure is kept in the history as well as shown at the dock.
  ASSERT_EQ(state->notifications.list().size(), 1u);
  EXPECT_EQ(state->notifications.list()[0].title, "Couldn't stash that file");
}

// A drop refused on sight tells the user the refusal itself, never that the file could not be read.
TEST_F(Ingest, RefusedDropsSayWhy) {
  // A file the stash already owns, used below as the source of a move. Carrying that out would
  // take the file away from its own item.
  const auto inside = staged(stage("inside.txt"));
  struct Row {
    std::string name;
    fs::path path;
    bool move;
    std::string says;
  };
  std::vector<Row> rows = {
      {"a whole drive", dir.path().root_path(), false, "is a whole drive"},
      {"a folder holding the staging folder", dir.path(), false, "holds Quorvantel's own staging folder"},
      {"a move out of the staging folder", inside, true, "is already in Quorvantel's staging folder"},
  };
  for (const auto& special : kSpecials) {
    const auto at = dir / "drop" / (std::string(special.stem) + ".txt");
    (void)platform::create_dirs(at.parent_path());
    // A row is added only where the platform can make such a file, so the table's length differs
    // between systems.
    if (make_special(special.kind, at)) rows.push_back({std::string(special.stem), at, false, "is not a file or folder"});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    clear_log();
    const auto before = manager.snapshot()->size();
    log::Capture capture;
    // The job is called directly here, without the launch that would raise the counter, so the
    // test raises it for the job to lower.
    pending->fetch_add(1);
    jobs::dock_ingest_job(context(), row.path, pending, row.move);
    EXPECT_EQ(pending->load(), 7);
    EXPECT_EQ(manager.snapshot()->size(), before);
    const auto notices = payloads("dock-notify");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_THAT(notices[0], HasSubstr(row.says));
    // The general notice says "Permission denied or the file is gone", so this rules out a fall
    // back to it.
    EXPECT_THAT(notices[0], ::testing::Not(HasSubstr("Permission denied")));
    bool logged = false;
    for (const auto& r : capture.records())
      logged |= r.level == log::Level::warn && r.target == jobs::kJobsLogTarget && r.message.contains(row.says);
    EXPECT_TRUE(logged);
  }
  // The refused move must leave the staged file where it was.
  EXPECT_TRUE(present(inside));
}

TEST_F(Ingest, SourceThatCannotBeRemovedKeepsTheStagedItem) {
  auto ctx = context();
  ctx.ops.stage = [real = ctx.ops.stage](modules::stash::StashManager& s, std::string_view source,
                                         preferences::DragInMode) {
    // Stages as a copy and then adds a removal error by hand, which gives the outcome of a move
    // whose source would not go without needing real file permissions.
    auto added = real(s, source, preferences::DragInMode::copy);
    if (added) added->source_removal_error = "remove /drop/r.txt: Permission denied";
    return added;
  };
  drop(ctx, sources({"r.txt"}), true);
  // The staged item stays even though the move was only half done; the user gets a warning instead
  // of losing the copy.
  EXPECT_EQ(manager.snapshot()->size(), 1u);
  EXPECT_THAT(payloads("dock-notify"),
              ElementsAre(R"({"kind":"warn","title":"Couldn't remove source","message":"Kept a copy of \"r.txt\" -- )"
                          R"(couldn't remove the original (remove /drop/r.txt: Permission denied)."})"));
  EXPECT_THAT(names(), ElementsAre("dock-notify", "notification-added", "stash-changed", "post"));
}

TEST_F(Ingest, AThrowingStepStillLowersTheCounterAndTellsTheDock) {
  auto ctx = context();
  ctx.ops.stage = [](modules::stash::StashManager&, std::string_view,
                     preferences::DragInMode) -> std::expected<modules::stash::StashManager::Added, std::string> {
    throw std::runtime_error("disk on fire");
  };
  // Has to exist before the drop in order to see its log records. The drop returns after its job
  // has ended, so the record is there when it is looked for.
  log::Capture capture;
  drop(ctx, sources({"t.txt"}), true);
  EXPECT_EQ(pending->load(), 7);
  // Unlike a refusal that is returned, a thrown error brings no notice: it goes to the log, and
  // the closing steps run as usual.
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post"));
  EXPECT_TRUE(capture.contains(log::Level::error, "quorvantel_lib::modules::stash::jobs",
                               "jobs: ingest ended by an error: disk on fire"));
}

TEST_F(Ingest, DuplicateAddsASecondItemAtTheEnd) {
  const auto a = stage("a.txt");
  stage("b.txt");
  clear_log();
  {
    util::WorkerPool pool(1);
    EXPECT_TRUE(jobs::launch_duplicate_job(context(), a, pending, pool));
    // An item without a staged copy has nothing to duplicate. The launch says so by returning
    // false and starts no job, so the counter and the events below account for one job only.
    auto no_copy = a;
    no_copy.stagedPath.reset();
    EXPECT_FALSE(jobs::launch_duplicate_job(context(), no_copy, pending, pool));
  }
  EXPECT_EQ(pending->load(), 7);
  const auto list = *manager.snapshot();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, "a.txt");
  EXPECT_NE(list[2].id, a.id);
  // The duplicate has a folder of its own, so the two items do not share a file on disk.
  EXPECT_NE(folder(list[2]), folder(a));
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post"));
  EXPECT_EQ(payloads("post")[0], "42 pending 7");
}

TEST_F(Ingest, DuplicateOfAVanishedCopyIsToldAndStillLowersTheCounter) {
  pending->fetch_add(1);
  // Called directly like the refused drops above, with a path whose folder does not exist either.
  jobs::dock_duplicate_job(context(), platform::path_to_utf8(dir / "root" / "nope" / "x.txt"), pending);
  EXPECT_EQ(pending->load(), 7);
  EXPECT_THAT(names(), ElementsAre("dock-notify", "notification-added", "stash-changed", "post"));
  // The payload is JSON, so the quotes around the name are escaped. One stands right before the
  // name, which shows that the notice gives the file name without its folder.
  EXPECT_THAT(payloads("dock-notify")[0], HasSubstr("\\\"x.txt\\\""));
}

TEST_F(Ingest, ThousandsOfDroppedFilesRunOnThePoolsThreadsOnly) {
#if defined(_WIN32)
  // Under wine every file call goes through one server process: 5,000 files take minutes
  // there under load and stall the neighbouring tests.
  constexpr int kFiles = 1000;
#else
  constexpr int kFiles = 5000;
#endif
  keep_payloads = false;  // every job sends the whole list: 5,000 lists of up to 5,000 items
  std::vector<fs::path> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(dir / "many" / (std::to_string(i) + ".txt"));
    write(paths.back(), "x");
  }
  // Records the largest number of threads that were inside staging at the same moment.
  HighWater water;
  std::latch ended(kFiles);
  auto ctx = context();
  // Each job's last step.
  ctx.ops.post_refresh = [&](const modules::native_dock::NativeDockHandle&) { ended.count_down(); };
  ctx.ops.stage = [real = ctx.ops.stage, &water](modules::stash::StashManager& s, std::string_view source,
                                                  preferences::DragInMode mode) {
    water.enter();
    auto added = real(s, source, mode);
    water.leave();
    return added;
  };
  // The jobs of a drop share their announcements; the last one must still carry every item.
  std::string last_list;
  // The fixture keeps no payloads in this test, so the listener holds on to the newest list alone.
  app->listen("stash-changed", [&](const shell::Event& e) { last_list = e.payload; });
  jobs::launch_ingest_jobs(ctx, paths, pending, false);
  ended.wait();
  // Can be read as soon as the latch opens, since a job lowers the counter before it posts.
  EXPECT_EQ(pending->load(), 7);
  // The last announcement may still be queued when the jobs are done; syncing the loop delivers it
  // before the list is parsed.
  loop->sync();
  EXPECT_EQ(json::parse(last_list)->size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(manager.snapshot()->size(), static_cast<std::size_t>(kFiles));
  // Thousands of files must not mean thousands of threads: the peak stays within the size of the
  // shared pool.
  EXPECT_LE(water.most.load(), static_cast<int>(util::ingest_pool().size()));
  std::set<std::string> listed;
  for (const auto& item : *manager.snapshot()) listed.insert(item.name);
  // As many different names as files means that none was staged twice in place of another.
  EXPECT_EQ(listed.size(), static_cast<std::size_t>(kFiles));
}

}  // namespace
}  // namespace quorvantel::testing
