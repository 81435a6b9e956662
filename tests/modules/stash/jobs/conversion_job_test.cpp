/*
 * Runs conversion jobs over staged items with fake conversions and checks what the user and the
 * stash are left with. The fixture swaps the conversion operations in a job context, and the tests
 * then hand that context, a list of ids and a pool to the job and read back the recorded events. A
 * job sends progress events while it works and one final event, adds a notification entry where
 * the app has state for it, and clears the converting marks it set. Size changes come from the
 * sizes set on the items, not from real image data.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "modules/stash/jobs/conversion_job.hpp"
#include "support/eventually.hpp"
#include "support/job_fixture.hpp"

namespace quorvantel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using modules::augment::AugmentError;
using state::ConversionPhase;
using state::ConversionProgress;
namespace fs = std::filesystem;

// The fake conversions ignore both the format and the number, so the results below do not depend
// on them.
const auto kWebp = state::ConversionKind::image(state::ImageFormat::webp, 85);

// Adds scripted conversions and readers of the progress events to the shared job fixture. The log
// is cleared after staging in the tests, so that what is read back comes from the job alone.
struct Batch : JobFixture {
  // With three threads the items of one job may overlap, so tests with several items must not rely
  // on the order of their events.
  util::WorkerPool pool{3};

  // Image conversions by name: "<stem>-fail" fails, "<stem>-gone" leaves the stash while it
  // converts; every other one gives `out_size` bytes.
  jobs::JobContext converting(std::uint64_t out_size, bool dock = true) {
    auto ctx = context(dock);
    // The closure keeps a pointer to the fixture and its own copy of the size, so a context made
    // here must not be used after the fixture is gone.
    ctx.ops.convert_image = [this, out_size](const state::StashItem& it, std::string_view, state::ImageFormat,
                                             std::uint8_t, std::optional<std::uint32_t>,
                                             const fs::path& folder) -> jobs::ItemResult {
      // The mark has to be set before the conversion starts, since it is what makes another
      // operation on the same item give way.
      EXPECT_TRUE(manager.is_converting(it.id));
      if (it.name.find("-fail") != std::string::npos) return std::unexpected(AugmentError::image("bad pixels"));
      // The fake still goes on to return a good result, so the job itself has to notice that the
      // item it wanted to replace is no longer there.
      if (it.name.find("-gone") != std::string::npos) manager.remove(it.id);
      const auto file = folder / (it.name + ".webp");
      write(file, std::string(out_size, 'w'));
      auto out = it;
      out.name = it.name + ".webp";
      out.sizeBytes = out_size;
      // The result lives in the folder the job handed in, so it is named by its staged path and
      // the original path is dropped.
      out.path.reset();
      out.stagedPath = platform::path_to_utf8(file);
      return out;
    };
    // Documents are refused as unsupported, which gives the tests a skipped item beside the
    // failing ones.
    ctx.ops.convert_document = [](const state::StashItem&, std::string_view, state::DocumentFormat,
                                  const fs::path&) -> jobs::ItemResult {
      return std::unexpected(AugmentError::unsupported_kind());
    };
    return ctx;
  }
  // Stages a file and then overrides its recorded size, whatever the file really holds. The
  // returned item equals the one in the stash, so a test can later compare the two whole to prove
  // that nothing changed.
  state::StashItem sized(std::string_view name, std::uint64_t size) {
    auto item = stage(name);
    item.sizeBytes = size;
    EXPECT_TRUE(manager.replace(item.id, item));
    return item;
  }
  // Events come back in the order they were recorded, the final one last.
  std::vector<ConversionProgress> progress() {
    std::vector<ConversionProgress> out;
    for (const auto& p : payloads("conversion-progress"))
      out.push_back(*json::from_json_text<ConversionProgress>(p));
    return out;
  }
  // Needs at least one recorded progress event, which is why the test with thrown errors asserts
  // that first.
  ConversionProgress final_event() { return progress().back(); }
};

TEST_F(Batch, OneImageThatShrinks) {
  const auto item = sized("a.png", 2048);
  clear_log();
  jobs::run_conversion_job(converting(512), "job-1", {item.id}, kWebp, pool);
  EXPECT_FALSE(manager.is_converting(item.id));
  EXPECT_EQ(manager.get(item.id)->name, "a.png.webp");
  // The new list goes out before the progress event that names the converted file, and the history
  // entry comes after the final event.
  EXPECT_THAT(names(), ElementsAre("post", "stash-changed", "post", "conversion-progress", "conversion-progress",
                                   "notification-added", "post"));
  // The difference is new size minus old: 512 - 2048 = -1536, negative when the file shrank. The
  // final event has an empty name because it speaks for the whole job.
  EXPECT_THAT(progress(), ElementsAre(ConversionProgress{"job-1", 1, 1, "a.png.webp", ConversionPhase::progress,
                                                         std::nullopt, -1536},
                                      ConversionProgress{"job-1", 1, 1, "", ConversionPhase::done, std::nullopt,
                                                         -1536}));
  const auto entries = state->notifications.list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].title, "Conversion complete");
  // 1536 / 1024 = 1.5; the sign becomes the word "smaller".
  EXPECT_EQ(entries[0].message, "1.5 KB smaller overall");
  EXPECT_EQ(entries[0].kind, state::NotificationKind::conversion);
  EXPECT_EQ(payloads("notification-added")[0], json::to_json(entries[0]));
  EXPECT_TRUE(payloads("dock-notify").empty());
}

TEST_F(Batch, OneFailureIsAnError) {
  const auto item = sized("a-fail.png", 100);
  clear_log();
  jobs::run_conversion_job(converting(10), "j", {item.id}, kWebp, pool);
  const std::string text = "a-fail.png: image processing error: bad pixels";
  // A failed item still counts as completed, and its own event keeps the progress phase with the
  // error as message. Only the closing event has the error phase, as nothing was converted. The
  // difference stays 0 because the original was kept.
  EXPECT_THAT(progress(), ElementsAre(ConversionProgress{"j", 1, 1, "a-fail.png", ConversionPhase::progress, text, 0},
                                      ConversionProgress{"j", 1, 1, "", ConversionPhase::error, text, 0}));
  EXPECT_EQ(*manager.get(item.id), item);
  const auto entry = state->notifications.list().at(0);
  EXPECT_EQ(entry.title, "Conversion failed");
  EXPECT_EQ(entry.kind, state::NotificationKind::error);
  EXPECT_EQ(entry.message, text);
  // A failed item is not announced as a change.
  EXPECT_THAT(names(), ElementsAre("post", "post", "conversion-progress", "conversion-progress", "notification-added",
                                   "post"));
}

TEST_F(Batch, EveryKindOfOutcomeInOneJob) {
  const auto ok = sized("ok.png", 3000);
  const auto bad = sized("b-fail.png", 10);
  const auto doc = sized("notes.md", 10);
  const auto gone_before = sized("early.png", 10);
  const auto gone_during = sized("c-gone.png", 10);
  const auto busy = sized("busy.png", 10);
  // Stands for another operation that holds the item. The job must pass it over and must not clear
  // a mark it did not set.
  manager.set_converting(busy.id, true);
  ASSERT_TRUE(manager.remove(gone_before.id));
  clear_log();
  // Seven ids for six items: the first is repeated at the end. Both runs of it may overlap, and
  // exactly one may convert.
  const std::vector<std::string> ids{ok.id, bad.id, doc.id, gone_before.id, gone_during.id, busy.id, ok.id};
  // 952 is chosen against the 3000 of the good item: 952 - 3000 = -2048, which reads as "2.0 KB
  // smaller".
  jobs::run_conversion_job(converting(952), "j", ids, kWebp, pool);

  const auto events = progress();
  ASSERT_EQ(events.size(), 6u + 1);  // no event for the item gone before its turn
  std::vector<std::uint32_t> completed;
  std::vector<std::optional<std::string>> messages;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    completed.push_back(events[i].completed);
    messages.push_back(events[i].message);
  }
  // The numbers run to 6 without a hole, so the item gone before its turn takes none of them. They
  // are compared without order because the pool's threads race.
  EXPECT_THAT(completed, UnorderedElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(messages, UnorderedElementsAre(std::nullopt, "b-fail.png: image processing error: bad pixels",
                                             "Skipped notes.md: unsupported",
                                             "c-gone.png: removed from the stash before the conversion finished",
                                             "busy.png: busy with another operation",
                                             // The repeated id ran before or after the first one.
                                             ::testing::AnyOf("ok.png: busy with another operation",
                                                              "ok.png.webp: busy with another operation")));
  const auto last = events.back();
  EXPECT_EQ(last.phase, ConversionPhase::done);
  // The closing event reports all seven ids, including the one that had no event of its own.
  EXPECT_EQ(last.completed, 7u);
  EXPECT_EQ(last.total, 7u);
  EXPECT_EQ(last.deltaBytes, 952 - 3000);

  const auto entry = state->notifications.list().at(0);
  EXPECT_EQ(entry.title, "Converted 1 of 7 items");
  EXPECT_EQ(entry.kind, state::NotificationKind::conversion);
  ASSERT_TRUE(entry.message);
  EXPECT_TRUE(entry.message->starts_with("2.0 KB smaller overall; ")) << *entry.message;
  // The size text is followed by one "; " per message, and there are five: the failure, the
  // unsupported file, the item removed midway, the busy one and the repeated id. The item gone
  // beforehand adds none.
  EXPECT_EQ(std::count(entry.message->begin(), entry.message->end(), ';'), 5);

  // Every mark of the job is gone; the other operation keeps its own.
  for (const auto& id : ids) EXPECT_EQ(manager.is_converting(id), id == busy.id) << id;
  // The finished conversion must not bring a removed item back.
  EXPECT_FALSE(manager.get(gone_during.id));
  EXPECT_EQ(*manager.get(doc.id), doc);
}

TEST_F(Batch, AllFailingNamesTheCount) {
  // The text file has no "-fail" in its name, so the image fake would have converted it. It fails
  // because it never gets that far, and an unsupported file counts as a failure in the title.
  const auto a = sized("a-fail.png", 1), b = sized("b-fail.png", 1), c = sized("c.txt", 1);
  clear_log();
  jobs::run_conversion_job(converting(5), "j", {a.id, b.id, c.id}, kWebp, pool);
  EXPECT_EQ(final_event().phase, ConversionPhase::error);
  const auto entry = state->notifications.list().at(0);
  EXPECT_EQ(entry.title, "3 conversions failed");
  EXPECT_EQ(entry.kind, state::NotificationKind::error);
  // The history entry and the final event carry the same text, so the two places cannot tell
  // different stories.
  EXPECT_EQ(entry.message, final_event().message);
}

// Whatever throws, the item is counted as failed with the error's text and the job ends with
// its final event: a one-item job never reads "Conversion complete" with nothing converted.
TEST_F(Batch, AnErrorThrownCountsTheItemAsFailedAndTheJobStillEnds) {
  struct Case {
    const char* what;
    bool conversion_throws;  // else the job's own first step throws
  };
  for (const auto& c : {Case{"the conversion", true}, Case{"the job", false}}) {
    // Empties the stash, so the second round does not meet the item left by the first.
    manager.load_items({}, false);
    const auto item = sized("a.png", 100);
    clear_log();
    auto ctx = converting(10);
    if (c.conversion_throws) {
      ctx.ops.convert_image = [](const state::StashItem&, std::string_view, state::ImageFormat, std::uint8_t,
                                 std::optional<std::uint32_t>, const fs::path&) -> jobs::ItemResult {
        throw std::runtime_error("decoder crashed");
      };
    } else {
      // This throws at every call, not just the first, so the job has to reach its final event
      // even if later refreshes fail as well.
      ctx.ops.post_refresh = [](const modules::native_dock::NativeDockHandle&) {
        throw std::runtime_error("decoder crashed");
      };
    }
    jobs::run_conversion_job(ctx, "j", {item.id}, kWebp, pool);
    const std::string text = "a.png: decoder crashed";
    ASSERT_FALSE(progress().empty()) << c.what;
    EXPECT_EQ(final_event(), (ConversionProgress{"j", 1, 1, "", ConversionPhase::error, text, 0})) << c.what;
    const auto entries = state->notifications.list();
    ASSERT_FALSE(entries.empty()) << c.what;
    EXPECT_EQ(entries[0].title, "Conversion failed") << c.what;
    EXPECT_EQ(entries[0].message, text) << c.what;
    EXPECT_FALSE(manager.is_converting(item.id)) << c.what;
    // Holds in both rounds. In the second the conversion itself would have worked, yet the item
    // must be left as it was, to agree with the reported failure.
    EXPECT_EQ(*manager.get(item.id), item) << c.what;
  }
}

TEST_F(Batch, WithoutADockOrAnAppStateTheJobStillEnds) {
  const auto item = sized("a.png", 10);
  clear_log();
  // Without a dock handle no "post" is recorded; the events to the windows are the same as with
  // one.
  jobs::run_conversion_job(converting(10, false), "j", {item.id}, kWebp, pool);
  EXPECT_THAT(names(), ElementsAre("stash-changed", "conversion-progress", "conversion-progress", "notification-added"));
  EXPECT_EQ(state->notifications.list().at(0).message, std::nullopt);  // delta 0: no KB text

  // An app with no managed state: the final event, and no history entry.
  auto shared = fakes::make_recording();
  // A second app with folders of its own, built without the state that holds the notification
  // history.
  shell::AppBuilder builder;
  builder.folders({dir / "data2", dir / "log2", dir / "tmp2", ""});
  auto bare = *builder.build({"com.quorvantel.test2", {}}, std::make_unique<fakes::RecordingBackend>(shared));
  std::vector<std::string> got;
  for (const char* name : {"conversion-progress", "notification-added"})
    bare.listen(name, [&](const shell::Event& e) { got.push_back(e.name); });
  {
    // The loop has to run for the events to be delivered. Syncing it and then leaving the block
    // makes sure the listeners are done before the names are compared.
    fakes::LoopThread loop2(bare, shared);
    auto ctx = converting(10, false);
    ctx.app = bare;
    jobs::run_conversion_job(ctx, "j2", {item.id}, kWebp, pool);
    loop2.sync();
  }
  EXPECT_THAT(got, ElementsAre("conversion-progress", "conversion-progress"));
}

TEST_F(Batch, TheCommandsEntryRunsOnTheSharedDataParallelPool) {
  std::vector<std::string> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(sized("p" + std::to_string(i) + ".png", 100).id);
  clear_log();
  // The launch returns before the job has ended, so the test waits for the history entry, the last
  // event of a job without a dock. The promise can be set once, which fits one job giving one
  // entry.
  std::promise<void> ended;
  app->listen("notification-added", [&](const shell::Event&) { ended.set_value(); });
  // Counted before the context is made, so that the copies held by the context and the job show up
  // as a surplus that has to go away again.
  const long held = stash.use_count();
  jobs::launch_conversion_job(converting(50, false), "j", ids, kWebp);
  ended.get_future().wait();
  // The thread's own copy of the stash handle goes when the thread ends.
  ASSERT_TRUE(eventually([&] { return stash.use_count() <= held; }));
  // Each of the 20 items goes from 100 to 50 bytes, so the sum is -1000.
  EXPECT_EQ(final_event().deltaBytes, -50 * 20);
  EXPECT_EQ(state->notifications.list().at(0).title, "Converted 20 items");
  for (const auto& id : ids) EXPECT_FALSE(manager.is_converting(id));
}

}  // namespace
}  // namespace quorvantel::testing
