#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "log/log.hpp"
#include "modules/persistence/persister.hpp"
#include "modules/persistence/store.hpp"
#include "platform/atomic_file.hpp"

namespace quorvantel::modules::persistence {
namespace {

using namespace std::chrono_literals;

struct Write {
  std::string file;  // the last path component
  json::Value payload;
  util::Clock::time_point at;
};

// A persister on a fake clock whose file writes are recorded (and really done).
struct Harness {
  testing::TempDir dir;
  std::shared_ptr<fakes::FakeClock> clock = std::make_shared<fakes::FakeClock>();
  std::mutex mutex;
  std::vector<Write> writes;
  std::string refuse;  // when set, every write fails with this text
  std::shared_ptr<Persister> persister = Persister::create_without_writer(options());

  Persister::Options options() {
    Persister::Options o;
    o.folder = dir.str();
    o.clock = clock;
    o.write = [this](const std::string& path, std::string_view bytes,
                  std::optional<std::int64_t> modified) -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      if (!refuse.empty()) return std::unexpected(refuse);
      writes.push_back({path.substr(path.find_last_of('/') + 1), json::Value::parse(bytes)["payload"], clock->now()});
      return platform::write_file_atomically(path, bytes, modified);
    };
    return o;
  }

  // Runs the writer thread's loop on the fake clock up to `t`, as the thread does: a round at
  // each wake time, kBusyPoll between rounds while writes are pending, and when none are, no
  // pause at all but a wait for the next save (which wakes it at the moment it was queued).
  std::optional<util::Clock::time_point> next_wake = clock->now();
  void run_until(util::Clock::time_point t) {
    for (;;) {
      if (!next_wake && persister->pending_count() > 0) next_wake = clock->now();
      if (!next_wake || *next_wake > t) break;
      clock->set(*next_wake);
      const auto pause = persister->writer_step();
      if (pause == Persister::kIdlePoll) {
        next_wake.reset();
      } else {
        next_wake = *next_wake + pause;
      }
    }
    clock->set(t);
  }

  static json::Value envelope(const json::Value& data) { return {{"data", data}, {"schemaVersion", 1}}; }
};

TEST(Persister, BurstOfSavesIsWrittenOncePerDebounceAndEndsWithTheLastValue) {
  Harness h;
  const auto t0 = h.clock->now();
  // Two seconds of saves 50 ms apart: waiting for a quiet moment would write nothing until
  // the stream ends, and a kill before that would lose all of it.
  constexpr int kSaves = 40;
  for (int i = 1; i <= kSaves; ++i) {
    h.run_until(t0 + i * 50ms);
    ASSERT_TRUE(h.persister->queue_save(kStashFile, std::vector<int>(static_cast<std::size_t>(i), i)));
  }
  const auto last = t0 + kSaves * 50ms;
  h.run_until(last + 3s);
  ASSERT_GE(h.writes.size(), 7u);
  EXPECT_GE(h.writes.front().at, t0 + 50ms + 250ms);
  EXPECT_LE(h.writes.front().at, t0 + 50ms + 250ms + Persister::kBusyPoll);
  for (std::size_t i = 1; i < h.writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(h.writes[i].at - h.writes[i - 1].at, 250ms);  // still coalesced
    EXPECT_LE(h.writes[i].at - h.writes[i - 1].at, 250ms + Persister::kBusyPoll);
  }
  EXPECT_EQ(h.writes.back().file, "stash.json");
  EXPECT_EQ(h.writes.back().payload, Harness::envelope(std::vector<int>(kSaves, kSaves)));
  EXPECT_LE(h.writes.back().at, last + 250ms + Persister::kBusyPoll);
}

TEST(Persister, TwoPendingFilesArePolledEvery50msFromTheWakingSaveAndEachWrittenOnce) {
  Harness h;
  const auto t0 = h.clock->now();
  h.run_until(t0 + 820ms);  // idle since the start: waiting for a save, not pausing
  ASSERT_TRUE(h.persister->queue_save(kStashFile, 1));  // due at 1070 ms
  h.run_until(t0 + 900ms);
  ASSERT_TRUE(h.persister->queue_save(kNotificationsFile, 2));  // due at 1150 ms
  h.run_until(t0 + 5s);
  ASSERT_EQ(h.writes.size(), 2u);
  // Rounds at 820 ms and every 50 ms after (a 1 s idle pause would give 1100 and 1150).
  EXPECT_EQ(h.writes[0].file, "stash.json");
  EXPECT_EQ(h.writes[0].at, t0 + 1070ms);
  EXPECT_EQ(h.writes[1].file, "notifications.json");
  EXPECT_EQ(h.writes[1].at, t0 + 1170ms);
  EXPECT_EQ(h.persister->pending_count(), 0u);
  EXPECT_EQ(h.persister->writer_step(), Persister::kIdlePoll);
}

TEST(Persister, DrainWritesEntriesNotYetDue) {
  Harness h;
  log::Capture capture;
  h.persister->drain_on_exit();
  EXPECT_TRUE(h.writes.empty());
  ASSERT_TRUE(h.persister->queue_save(kStashFile, 1));
  ASSERT_TRUE(h.persister->queue_save(kPreferencesFile, 2));
  h.clock->advance(100ms);
  h.persister->drain_on_exit();
  ASSERT_EQ(h.writes.size(), 2u);
  EXPECT_EQ(h.writes[0].file, "preferences.json");
  EXPECT_EQ(h.writes[1].file, "stash.json");
  EXPECT_EQ(h.persister->pending_count(), 0u);
  EXPECT_TRUE(capture.contains(log::Level::info, "quorvantel_lib", "persister: drained pending writes on exit"));
  h.run_until(h.clock->now() + 2s);
  EXPECT_EQ(h.writes.size(), 2u);  // taken out exactly once
  EXPECT_EQ(*Store::read(h.dir.str(), kStashFile)->get("payload"), Harness::envelope(1));
}

TEST(Persister, OlderGenerationNeverReplacesNewer) {
  Harness h;
  auto& p = *h.persister;
  const Generation older = p.next_generation(), newer = p.next_generation();
  // Queued out of order: the late copy of older state is dropped.
  ASSERT_TRUE(p.queue_save(kStashFile, std::string("new"), newer));
  ASSERT_TRUE(p.queue_save(kStashFile, std::string("old"), older));
  p.drain_on_exit();
  // Queued again after the newer one was written: still dropped.
  ASSERT_TRUE(p.queue_save(kStashFile, std::string("old"), older));
  EXPECT_EQ(p.pending_count(), 0u);
  ASSERT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(h.writes[0].payload, Harness::envelope("new"));
}

TEST(Persister, WriteTakenOutEarlierCannotLandAfterANewerOne) {
  Harness h;
  auto& p = *h.persister;
  ASSERT_TRUE(p.queue_save(kStashFile, std::string("old")));
  auto first = p.take_all_pending();  // as the writer thread would
  ASSERT_TRUE(p.queue_save(kStashFile, std::string("new")));
  p.drain_on_exit();  // the drain overtakes it
  for (const auto& w : first) p.flush_one(w);
  ASSERT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(*Store::read(h.dir.str(), kStashFile)->get("payload"), Harness::envelope("new"));
}

// The writer reads a file once, for the keys beside the payload, and keeps them from then on:
// a long list is not parsed back before every write.
TEST(Persister, FileIsReadOnceAndItsOtherKeysKept) {
  Harness h;
  log::Capture capture;
  ASSERT_TRUE(platform::write_file_atomically(h.dir.file("stash.json"), R"({"kept":true,"payload":0})"));
  ASSERT_TRUE(h.persister->queue_save(kStashFile, 1));
  h.persister->drain_on_exit();
  // Were the file read again, this would be warned about and "kept" lost.
  ASSERT_TRUE(platform::write_file_atomically(h.dir.file("stash.json"), "not json"));
  ASSERT_TRUE(h.persister->queue_save(kStashFile, 2));
  h.persister->drain_on_exit();
  const auto stored = Store::read(h.dir.str(), kStashFile);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored->get("payload"), Harness::envelope(2));
  ASSERT_NE(stored->get("kept"), nullptr);
  EXPECT_EQ(*stored->get("kept"), true);
  for (const auto& r : capture.records()) EXPECT_NE(r.level, log::Level::warn) << r.message;
}

TEST(Persister, FailuresAreLoggedAndTheWriteDropped) {
  Harness h;
  log::Capture capture;
  h.refuse = "disk full";
  ASSERT_TRUE(h.persister->queue_save(kStashFile, 1));
  h.persister->drain_on_exit();
  EXPECT_TRUE(capture.contains(log::Level::error, kLogTarget, "persistence: failed to save stash.json: disk full"));
  EXPECT_EQ(h.persister->pending_count(), 0u);

  // A folder that cannot be made (a file stands in its way) cannot be opened.
  h.refuse.clear();
  ASSERT_TRUE(platform::write_file_atomically(h.dir.file("blocked"), "x"));
  Persister::Options o = h.options();
  o.folder = h.dir.file("blocked") + "/state";
  auto blocked = Persister::create_without_writer(o);
  ASSERT_TRUE(blocked->queue_save(kPreferencesFile, 1));
  blocked->drain_on_exit();
  bool opened = false;
  for (const auto& r : capture.records())
    opened |= r.level == log::Level::error && r.message.starts_with("persistence: failed to open preferences.json: ");
  EXPECT_TRUE(opened);
  EXPECT_TRUE(h.writes.empty());
}

TEST(Persister, WriterThreadWritesOnItsOwnClockAndWaitsWithoutPollingWhileIdle) {
  Harness h;
  // The detached thread outlives the test, waiting for a save that never comes.
  auto p = Persister::create(h.options());
  const auto writes = [&] {
    std::lock_guard lock(h.mutex);
    return h.writes.size();
  };
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h.clock->sleeps(), 0u);  // idle: no timed pause at all
  ASSERT_TRUE(p->queue_save(kStashFile, 7));
  h.clock->wait_for_sleeps(1);  // woken by the save; not due yet, so it pauses 50 ms
  EXPECT_EQ(writes(), 0u);
  h.clock->advance(300ms);
  quorvantel::testing::eventually([&] { return writes() != 0; });
  ASSERT_EQ(writes(), 1u);
  EXPECT_EQ(h.writes[0].payload, Harness::envelope(7));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(h.clock->sleeps(), 1u);  // idle again without a pause
}

TEST(Persister, SourceIsBuiltOncePerWriteFromTheNewestState) {
  Harness h;
  auto& p = *h.persister;
  int state = 0;
  Generation state_generation = 0;
  const auto change = [&](int value) {
    state = value;
    state_generation = p.next_generation();
    p.queue_source(kStashFile, [&]() -> std::expected<BuiltEnvelope, std::string> {
      return BuiltEnvelope{Harness::envelope(state), state_generation};
    }, state_generation);
  };
  for (int i = 1; i <= 100; ++i) change(i);
  const auto built_before = p.envelopes_built();
  h.run_until(h.clock->now() + 300ms);
  ASSERT_EQ(h.writes.size(), 1u);
  EXPECT_EQ(h.writes[0].payload, Harness::envelope(100));
  EXPECT_EQ(p.envelopes_built() - built_before, 1u);

  // A write that holds a later change makes the queued one for that change stale.
  change(101);
  auto first = p.take_all_pending();
  change(102);
  for (const auto& w : first) p.flush_one(w);  // builds from 102
  p.drain_on_exit();
  ASSERT_EQ(h.writes.size(), 2u);
  EXPECT_EQ(h.writes[1].payload, Harness::envelope(102));

  // A source that cannot build writes nothing.
  p.queue_source(kStashFile, [] { return std::expected<BuiltEnvelope, std::string>(std::unexpected("no")); },
                 p.next_generation());
  p.drain_on_exit();
  EXPECT_EQ(h.writes.size(), 2u);
}

}  // namespace
}  // namespace quorvantel::modules::persistence
