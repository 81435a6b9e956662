/*
 * Drives the jobs that zip, unpack, clean and convert a stashed item, and checks what each leaves
 * behind. A typical test stages an item, clears the event log, swaps stub operations into the job
 * context, runs the job on its own thread and then looks at the item's converting mark, the list,
 * the folders on disk and the exact order of events. Compress, extract and strip jobs are run with
 * the mark already set, as their launchers would set it, while the convert jobs set it themselves.
 * Two tests go through the launchers instead, and the last one runs the real operations with
 * orphan sweeps in between.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "modules/stash/jobs/conversion_job.hpp"
#include "modules/stash/jobs/item_jobs.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "support/eventually.hpp"
#include "support/job_fixture.hpp"
#include "support/raw_zip.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {
namespace {

using ::testing::ElementsAre;
using modules::augment::AugmentError;
namespace fs = std::filesystem;

struct ItemJobs : JobFixture {
  // A result as an operation makes it: a file in the folder the job made, keeping the item's id.
  state::StashItem made(const state::StashItem& old, std::string name, std::uint64_t size, const fs::path& folder) {
    const auto file = folder / name;
    // Writes exactly as many bytes as the result claims, so the recorded size and the file on disk
    // agree.
    write(file, std::string(size, 'z'));
    state::StashItem out = old;
    out.name = std::move(name);
    out.sizeBytes = size;
    // The result points only at the new file; the id copied from the old item is what lets the
    // tests look it up again under item.id.
    out.path.reset();
    out.stagedPath = platform::path_to_utf8(file);
    return out;
  }
  // Builds the full JSON text expected as a dock-notify payload, so kind, title and message are
  // compared in one go. The kind has to name an enumerator, because the lookup's result is
  // dereferenced directly.
  std::string notice(std::string_view kind, std::string_view title, std::string_view message) {
    return json::to_json(state::DockNotification{*json::enum_from_name<state::DockNotificationKind>(kind),
                                                 std::string(title), std::string(message)});
  }
};

TEST_F(ItemJobs, DockCompressZipsAndReplacesInPlace) {
  // The item to zip sits between two others, so finding the result at index 1 shows that it took
  // the old item's place rather than being appended.
  const auto a = stage("first.txt");
  const auto item = stage("report.pdf", "%PDF-1.4 tiny");
  stage("last.txt");
  // Staging may log events of its own; clearing here makes the later lists of names start with the
  // job's first event.
  clear_log();
  manager.set_converting(item.id, true);
  jobs::dock_compress_job(context(), item, item.name);
  EXPECT_FALSE(manager.is_converting(item.id));
  const auto list = *manager.snapshot();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, item.id);
  EXPECT_EQ(list[1].name, "report.zip");
  // The replaced item's folder goes along with its original file once the zip is in the list.
  EXPECT_FALSE(present(folder(item)));
  EXPECT_THAT(names(), ElementsAre("stash-changed", "dock-notify", "notification-added"));
  EXPECT_EQ(payloads("stash-changed")[0], json::to_json(list));
  EXPECT_EQ(payloads("dock-notify")[0], notice("info", "Zipped \"report.pdf\"", "Saved as report.zip."));
}

// Runs each job with stubs that succeed or fail as the row says. A dock job sends stash-changed
// either way, while a command job sends it only on success. With the dock present a command job
// also sends post, ahead of the notice; the dock jobs here never do.
TEST_F(ItemJobs, EventsAndPostsOfEachMemberOnSuccessAndFailure) {
  enum Member { dock_compress, dock_extract, dock_strip, command_compress, command_extract };
  struct Row {
    Member member;
    bool fails;
    bool dock;
    // The exact sequence of event names, so a missing, extra or reordered event fails the row.
    std::vector<std::string> want;
    std::string notice_title, notice_message;
  };
  const std::vector<Row> rows = {
      {dock_compress, false, true, {"stash-changed", "dock-notify", "notification-added"}, "Zipped \"a.txt\"",
       "Saved as out.bin."},
      {dock_compress, true, true, {"stash-changed", "dock-notify", "notification-added"}, "Couldn't zip \"a.txt\"",
       "zip error: bad"},
      {dock_extract, false, true, {"stash-changed", "dock-notify", "notification-added"}, "Extracted \"a.txt\"",
       "Unpacked into out.bin."},
      {dock_extract, true, true, {"stash-changed", "dock-notify", "notification-added"},
       "Couldn't extract \"a.txt\"", "zip error: bad"},
      {dock_strip, false, true, {"stash-changed", "dock-notify", "notification-added"}, "Cleaned \"a.txt\"",
       "Removed embedded metadata."},
      {dock_strip, true, true, {"stash-changed", "dock-notify", "notification-added"}, "Couldn't clean \"a.txt\"",
       "not an image"},
      {command_compress, false, true, {"stash-changed", "post", "dock-notify", "notification-added"},
       "Zipped \"a.txt\"", "Saved as out.bin."},
      {command_compress, true, true, {"post", "dock-notify", "notification-added"}, "Couldn't zip \"a.txt\"",
       "zip error: bad"},
      {command_compress, true, false, {"dock-notify", "notification-added"}, "Couldn't zip \"a.txt\"",
       "zip error: bad"},
      {command_extract, false, false, {"stash-changed", "dock-notify", "notification-added"},
       "Extracted \"a.txt\"", "Unpacked into out.bin."},
      {command_extract, true, true, {"post", "dock-notify", "notification-added"}, "Couldn't extract \"a.txt\"",
       "zip error: bad"},
  };
  for (const auto& row : rows) {
    manager.clear();
    const auto item = stage("a.txt");
    clear_log();
    auto ctx = context(row.dock);
    const auto op = [&, fails = row.fails](const state::StashItem& it, const fs::path& folder) -> jobs::ItemResult {
      // The mark has to last for the whole operation, not just up to its start.
      EXPECT_TRUE(manager.is_converting(it.id));
      if (fails) return std::unexpected(AugmentError::zip("bad"));
      return made(it, "out.bin", 3, folder);
    };
    ctx.ops.compress = op;
    ctx.ops.extract = op;
    // Stripping has another shape than the other two: it gets a path, changes that file and
    // returns only the new size, so there is no new folder or item to swap in.
    ctx.ops.strip_metadata = [&, fails = row.fails](std::string_view) -> std::expected<std::uint64_t, std::string> {
      if (fails) return std::unexpected("not an image");
      return 2;
    };
    manager.set_converting(item.id, true);
    switch (row.member) {
      case dock_compress: jobs::dock_compress_job(ctx, item, item.name); break;
      case dock_extract: jobs::dock_extract_job(ctx, item, item.name); break;
      case dock_strip: jobs::dock_strip_metadata_job(ctx, item, item.name); break;
      case command_compress: jobs::compress_job(ctx, item, item.id, item.name); break;
      case command_extract: jobs::extract_job(ctx, item, item.id, item.name); break;
    }
    const auto label = row.notice_title + (row.dock ? " with dock" : "");
    EXPECT_FALSE(manager.is_converting(item.id)) << label;
    EXPECT_EQ(names(), row.want) << label;
    EXPECT_EQ(payloads("dock-notify").at(0),
              notice(row.fails ? "warn" : "info", row.notice_title, row.notice_message))
        << label;
    const auto now = *manager.get(item.id);
    if (row.fails) {
      // After a failure the listed item must equal the staged one in every compared field, so a
      // half-applied result would show up here.
      EXPECT_EQ(now, item) << label;
    } else if (row.member == dock_strip) {
      // Rewritten in place: only the size changes and the folder stays.
      auto want = item;
      // The 2 is the size the strip stub returned; the job has to store that figure in the listed
      // item.
      want.sizeBytes = 2;
      EXPECT_EQ(now, want) << label;
      EXPECT_TRUE(present(staged(item))) << label;
    } else {
      EXPECT_EQ(now.name, "out.bin") << label;
      EXPECT_FALSE(present(folder(item))) << label;
    }
  }
}

TEST_F(ItemJobs, StripWithoutAStagedFileFailsWithoutCallingTheOperation) {
  // Built by hand with no staged path and never added to the list, so the job has to give up
  // before it calls the operation, yet still take the mark off and send a warning.
  state::StashItem item;
  item.id = "no-copy";
  item.name = "ghost.png";
  manager.set_converting(item.id, true);
  auto ctx = context();
  ctx.ops.strip_metadata = [](std::string_view) -> std::expected<std::uint64_t, std::string> {
    // Reaching the stub is itself the failure; the returned 0 only satisfies the signature.
    ADD_FAILURE() << "called";
    return 0;
  };
  jobs::dock_strip_metadata_job(ctx, item, item.name);
  EXPECT_FALSE(manager.is_converting(item.id));
  EXPECT_EQ(payloads("dock-notify").at(0), notice("warn", "Couldn't clean \"ghost.png\"", "no staged file"));
}

TEST_F(ItemJobs, AnItemThatVanishedIsReportedAndItsNewFolderGoes) {
  const auto item = stage("a.txt");
  clear_log();
  auto ctx = context();
  fs::path output;
  ctx.ops.compress = [&](const state::StashItem& it, const fs::path& folder) -> jobs::ItemResult {
    // Removing the item from inside the operation makes it vanish after the job has started but
    // before the result can be stored. The operation still succeeds, so the failure can come only
    // from putting the result in the list.
    EXPECT_TRUE(manager.remove(it.id));
    auto out = made(it, "a.zip", 4, folder);
    // Remembers the folder the job handed out, since no listed item will point to it afterwards.
    output = staged(out).parent_path();
    return out;
  };
  manager.set_converting(item.id, true);
  jobs::compress_job(ctx, item, item.id, item.name);
  EXPECT_FALSE(manager.get(item.id));
  EXPECT_FALSE(manager.is_converting(item.id));
  EXPECT_FALSE(present(output));
  EXPECT_TRUE(present(staged(item)));  // the undo slot still holds it
  // Unlike an ordinary failed compress command, which sends no stash-changed, this one sends it
  // first.
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post", "dock-notify", "notification-added"));
  EXPECT_EQ(payloads("dock-notify")[0],
            notice("warn", "Couldn't zip \"a.txt\"", "The item was removed from the stash before the operation finished."));
}

TEST_F(ItemJobs, AThrowingOperationClearsTheMarkAndTellsTheDock) {
  const auto item = stage("a.txt");
  clear_log();
  auto ctx = context();
  ctx.ops.extract = [](const state::StashItem&, const fs::path&) -> jobs::ItemResult {
    throw std::runtime_error("broken");
  };
  manager.set_converting(item.id, true);
  // Has to exist before the job runs, so that it is there to catch the error line logged during
  // the run.
  log::Capture capture;
  jobs::extract_job(ctx, item, item.id, item.name);
  EXPECT_FALSE(manager.is_converting(item.id));
  // An exception ends the job differently from a returned error: the list event and the post still
  // go out, but there is no dock notice, and the exception's text is checked in the log instead.
  EXPECT_THAT(names(), ElementsAre("stash-changed", "post"));
  EXPECT_TRUE(capture.contains(log::Level::error, "quorvantel_lib::modules::stash::jobs",
                               "jobs: extract ended by an error: broken"));
}

// The job removes its output folder when the operation fails or throws, whatever it wrote.
TEST_F(ItemJobs, AFailedOrThrowingOperationLeavesNoFolder) {
  const auto item = stage("a.txt");
  auto ctx = context(false);
  ctx.ops.compress = [&](const state::StashItem&, const fs::path& folder) -> jobs::ItemResult {
    // Leaves a partial file before failing, so the job has to remove a folder that is not empty.
    write(folder / "half.zip", "PK");
    return std::unexpected(AugmentError::zip("bad"));
  };
  ctx.ops.extract = [&](const state::StashItem&, const fs::path& folder) -> jobs::ItemResult {
    // The partial output is one level deeper here, so only a recursive removal gets rid of it.
    write(folder / "a" / "half.txt", "h");
    throw std::runtime_error("broken");
  };
  for (const auto op : {jobs::CommandOperation::compress, jobs::CommandOperation::extract}) {
    // Set again on every pass, because the job before it has taken the mark off.
    manager.set_converting(item.id, true);
    if (op == jobs::CommandOperation::compress) jobs::compress_job(ctx, item, item.id, item.name);
    else jobs::extract_job(ctx, item, item.id, item.name);
    // The one folder left is the staged item's own; an output folder left behind would make it
    // two.
    EXPECT_EQ(platform::list_dir(root())->size(), 1u);
  }
  EXPECT_EQ(*manager.get(item.id), item);
}

// A launcher that finds the mark set returns false, warns the dock and starts nothing. It must not
// clear the mark, which belongs to the operation already running; clearing it would let a second
// job start on the same item.
TEST_F(ItemJobs, LaunchersRefuseABusyItemAndLeaveItsMark) {
  const auto item = stage("a.txt");
  clear_log();
  manager.set_converting(item.id, true);
  auto ctx = context();
  ctx.ops.compress = [](const state::StashItem&, const fs::path&) -> jobs::ItemResult {
    ADD_FAILURE() << "ran twice";
    return std::unexpected(AugmentError::unsupported_kind());
  };
  EXPECT_FALSE(jobs::launch_dock_item_job(ctx, item, jobs::ItemOperation::compress));
  EXPECT_FALSE(jobs::launch_command_item_job(ctx, item, item.id, jobs::CommandOperation::extract));
  EXPECT_TRUE(manager.is_converting(item.id));
  EXPECT_THAT(payloads("dock-notify"),
              ElementsAre(notice("warn", "Couldn't zip \"a.txt\"", "\"a.txt\" is busy with another operation."),
                          notice("warn", "Couldn't extract \"a.txt\"", "\"a.txt\" is busy with another operation.")));
}

TEST_F(ItemJobs, LauncherMarksAnnouncesAndStartsTheJob) {
  const auto item = stage("a.txt");
  clear_log();
  std::promise<void> noticed;
  // notification-added is the last event of this job, so waiting for it means the others have been
  // sent. A promise can be fulfilled only once, so the listener relies on there being a single
  // notification.
  app->listen("notification-added", [&](const shell::Event&) { noticed.set_value(); });
  auto ctx = context();
  ctx.ops.strip_metadata = [&](std::string_view) -> std::expected<std::uint64_t, std::string> {
    EXPECT_TRUE(manager.is_converting(item.id));
    return 9;
  };
  // Taken after ctx is built, so any handle ctx holds is counted both before and after the job.
  const long held = stash.use_count();
  ASSERT_TRUE(jobs::launch_dock_item_job(ctx, item, jobs::ItemOperation::strip_metadata));
  // The event is sent from inside the job, so its thread may still be running when this returns.
  // The wait on the handle count that follows keeps the job from outliving the locals that its
  // lambdas capture by reference.
  noticed.get_future().wait();
  // The job's own copy of the stash handle goes when its thread ends.
  ASSERT_TRUE(eventually([&] { return stash.use_count() <= held; }));
  EXPECT_FALSE(manager.is_converting(item.id));
  EXPECT_EQ(manager.get(item.id)->sizeBytes, 9u);
  // One stash-changed more than when the strip job is run directly: the launcher announces the
  // mark, then the job announces the new size.
  EXPECT_THAT(names(), ElementsAre("stash-changed", "stash-changed", "dock-notify", "notification-added"));
}

// The percentage is the change relative to the old size with the fraction dropped: 1000 to 630
// gives -37%, 1000 to 1001 is 0.1% and shows as +0%. An old size of 0 allows no division, so the
// text is "done". An image title carries the quality, a document title does not.
TEST_F(ItemJobs, ConvertNoticeCarriesTheSignedSizeChange) {
  struct Row {
    std::uint64_t before, after;
    state::ConversionKind kind;
    std::string title, message;
  };
  const auto webp = state::ConversionKind::image(state::ImageFormat::webp, 85);
  const std::vector<Row> rows = {
      {1000, 630, webp, "Converted to WebP 85%", "a.webp (-37%)"},
      {1000, 1000, webp, "Converted to WebP 85%", "a.webp (+0%)"},
      {1000, 1001, webp, "Converted to WebP 85%", "a.webp (+0%)"},
      {0, 77, webp, "Converted to WebP 85%", "a.webp (done)"},
      {1000, 1040, state::ConversionKind::document(state::DocumentFormat::markdown), "Converted to Markdown",
       "a.webp (+4%)"},
  };
  for (const auto& row : rows) {
    manager.clear();
    auto item = stage("a.png");
    // Changes only the local copy, not the listed item, so the expected percentages hold only if
    // the job measures from the item it was given.
    item.sizeBytes = row.before;
    clear_log();
    auto ctx = context();
    const auto convert = [&](const state::StashItem& it, std::string_view source,
                             const fs::path& folder) -> jobs::ItemResult {
      EXPECT_TRUE(manager.is_converting(it.id));
      // The operation must read the staged copy, which is passed to it as a separate argument.
      EXPECT_EQ(source, *it.stagedPath);
      return made(it, "a.webp", row.after, folder);
    };
    ctx.ops.convert_image = [&](const state::StashItem& it, std::string_view source, state::ImageFormat,
                                std::uint8_t, std::optional<std::uint32_t>, const fs::path& folder) {
      return convert(it, source, folder);
    };
    ctx.ops.convert_document = [&](const state::StashItem& it, std::string_view source, state::DocumentFormat,
                                   const fs::path& folder) { return convert(it, source, folder); };
    // No mark is set beforehand, unlike for the other jobs. The convert job sets it and announces
    // it, which accounts for the first of the two stash-changed events.
    jobs::dock_convert_job(ctx, item, row.kind);
    EXPECT_FALSE(manager.is_converting(item.id));
    EXPECT_EQ(manager.get(item.id)->name, "a.webp");
    EXPECT_THAT(names(), ElementsAre("stash-changed", "stash-changed", "dock-notify", "notification-added"));
    EXPECT_EQ(payloads("dock-notify")[0], notice("info", row.title, row.message));
  }
}

// A busy item is turned away before anything changes, so no stash-changed is sent. The other three
// cases get past the mark, so they send one when it is set and one when the job ends, even if
// there was no source to read.
TEST_F(ItemJobs, ConvertFailuresBusyAndVanishedItemsSayConversionFailed) {
  enum Case { error, no_source, busy, vanished };
  struct Row {
    Case what;
    std::string message;
    std::vector<std::string> want;
  };
  const std::vector<Row> rows = {
      {error, "a.png: image processing error: truncated", {"stash-changed", "stash-changed", "dock-notify", "notification-added"}},
      {no_source, "a.png: unsupported item type for this augmentation",
       {"stash-changed", "stash-changed", "dock-notify", "notification-added"}},
      {busy, "a.png: busy with another operation", {"dock-notify", "notification-added"}},
      {vanished, "a.png: removed from the stash before the conversion finished",
       {"stash-changed", "stash-changed", "dock-notify", "notification-added"}},
  };
  for (const auto& row : rows) {
    manager.clear();
    auto item = stage("a.png");
    if (row.what == no_source) {
      // With both paths gone there is nothing to read from, and the job has to report that without
      // calling the operation.
      item.stagedPath.reset();
      item.path.reset();
    }
    if (row.what == busy) manager.set_converting(item.id, true);
    clear_log();
    auto ctx = context();
    ctx.ops.convert_image = [&](const state::StashItem& it, std::string_view, state::ImageFormat, std::uint8_t,
                                std::optional<std::uint32_t>, const fs::path& folder) -> jobs::ItemResult {
      EXPECT_NE(row.what, busy);
      EXPECT_NE(row.what, no_source);
      if (row.what == error) return std::unexpected(AugmentError::image("truncated"));
      // Only the vanished case gets this far: the item goes away, then a valid result is returned
      // that has no place in the list.
      manager.remove(it.id);
      return made(it, "a.webp", 1, folder);
    };
    jobs::dock_convert_job(ctx, item, state::ConversionKind::image(state::ImageFormat::webp, 85));
    // A busy item keeps the other operation's mark.
    EXPECT_EQ(manager.is_converting(item.id), row.what == busy) << row.message;
    EXPECT_EQ(names(), row.want) << row.message;
    EXPECT_EQ(payloads("dock-notify").at(0), notice("warn", "Conversion failed", row.message));
    // Only the busy row still carries a mark at this point; it is taken off before the next row.
    manager.set_converting(item.id, false);
  }
}

// Each real operation, held at the two moments its output is most at risk: its folder made but
// still empty, and its output written but not yet in the list. An orphan sweep at either
// moment (clear_stash runs one) takes only the orphan planted for it; the output lands.
TEST_F(ItemJobs, AnOrphanSweepWhileAnOperationWritesSparesItsOutput) {
  // Atomic because the batch row passes its work to a pool, where the operation can run on another
  // thread.
  std::atomic<int> sweeps{0};
  // Wraps an operation with a sweep before and after it. The operation is captured by value, as
  // the parameter is gone once the wrapper is returned, and the generic arguments let one wrapper
  // fit all the differing signatures.
  const auto sweep_around = [&](auto real) {
    return [&, real](const auto&... args) -> jobs::ItemResult {
      const auto sweep = [&] {
        write(root() / util::new_uuid_v4() / "left", "orphan");
        // Exactly one folder may go, the one just planted. Two would mean the job's own output
        // folder was taken as well; a sweep that fails counts as 0 and fails the check too.
        EXPECT_EQ(manager.sweep_orphan_folders().value_or(0), 1u);
        ++sweeps;
      };
      sweep();
      auto result = real(args...);
      sweep();
      return result;
    };
  };
  const auto& real = jobs::Operations::real();
  const auto png = state::ConversionKind::image(state::ImageFormat::png, 80);
  util::WorkerPool pool{1};
  struct Row {
    const char* what;
    std::string name, bytes;
    std::function<void(const jobs::JobContext&, const state::StashItem&)> run;
    std::string made;
  };
  const std::vector<Row> rows = {
      {"compress", "report.txt", "some text",
       [](const auto& ctx, const auto& item) {
         // Compress and extract expect their caller to have set the mark; the conversion rows
         // leave that to the job.
         ctx.stash->set_converting(item.id, true);
         jobs::compress_job(ctx, item, item.id, item.name);
       },
       "report.zip"},
      {"extract", "bundle.zip", raw_zip({{"inside/a.txt", "A"}}),
       [](const auto& ctx, const auto& item) {
         ctx.stash->set_converting(item.id, true);
         jobs::dock_extract_job(ctx, item, item.name);
       },
       "bundle"},
      {"convert image", "photo.jpg", read_text(std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg"),
       [png](const auto& ctx, const auto& item) { jobs::dock_convert_job(ctx, item, png); }, "photo.png"},
      {"convert document", "notes.md", "# Notes\n\nSome *text*.\n",
       [](const auto& ctx, const auto& item) {
         jobs::dock_convert_job(ctx, item, state::ConversionKind::document(state::DocumentFormat::html));
       },
       "notes.html"},
      {"batch conversion", "photo.jpg", read_text(std::string(QV_FIXTURES_DIR) + "/image/rotated-6.jpg"),
       [png, &pool](const auto& ctx, const auto& item) { jobs::run_conversion_job(ctx, "job", {item.id}, png, pool); },
       "photo.png"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    manager.clear();
    (void)manager.sweep_orphan_folders();
    const auto item = stage(row.name, row.bytes);
    auto ctx = context(false);
    ctx.ops.compress = sweep_around(real.compress);
    ctx.ops.extract = sweep_around(real.extract);
    ctx.ops.convert_image = sweep_around(real.convert_image);
    ctx.ops.convert_document = sweep_around(real.convert_document);
    sweeps = 0;
    row.run(ctx, item);
    // One sweep on each side of the operation, so 2 also shows that the wrapped operation ran
    // exactly once.
    EXPECT_EQ(sweeps, 2);
    const auto now = manager.get(item.id);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->name, row.made);
    EXPECT_TRUE(present(staged(*now)));
    EXPECT_FALSE(present(folder(item)));
    // Once the job is over nothing is left to sweep: the old folder is gone and the new one
    // belongs to a listed item. The fallback of 99 makes a failed sweep fail the check instead of
    // passing as 0.
    EXPECT_EQ(manager.sweep_orphan_folders().value_or(99), 0u);
    EXPECT_TRUE(present(staged(*now)));
  }
}

}  // namespace
}  // namespace quorvantel::testing
