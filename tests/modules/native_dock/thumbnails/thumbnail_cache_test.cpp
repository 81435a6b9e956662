// The dock's picture cache with a fake clock and counting decoders: hits and misses, the
// failure memo, eviction, the worker limit, retries and the worker logs.

#include "modules/native_dock/thumbnails/thumbnail_cache.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "log/log.hpp"
#include "support/eventually.hpp"

namespace quorvantel::modules::native_dock::thumbnails {
namespace {

using namespace std::chrono_literals;

PixmapRef tiny() { return std::make_shared<const render::Pixmap>(*render::Pixmap::create(1, 1)); }

// A gate the fake decoders wait at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  // Starts open, so tests that never call close() run their decoders straight through.
  bool open = true;
  void close() {
    std::lock_guard l(m);
    open = false;
  }
  void release() {
    {
      std::lock_guard l(m);
      open = true;
    }
    cv.notify_all();
  }
  void pass() {
    std::unique_lock l(m);
    // The predicate lets a worker through at once when the gate is already open, and sends it back
    // to waiting after a spurious wake-up.
    cv.wait(l, [&] { return open; });
  }
};

class Thumbnails : public ::testing::Test {
 protected:
  Thumbnails() {
    ThumbnailDeps d;
    d.now = [this] { return Clock::time_point(std::chrono::milliseconds(clock_ms.load())); };
    // This decoder skips the gate: from_data_url gives its picture within the call, so waiting
    // here would block the test itself.
    d.decode_data_url = [this](std::string_view) -> std::optional<PixmapRef> {
      ++data_decodes;
      if (data_fails) return std::nullopt;
      return tiny();
    };
    d.decode_highres = [this](std::string_view) -> std::optional<PixmapRef> {
      ++file_decodes;
      gate.pass();
      if (file_fails) return std::nullopt;
      return tiny();
    };
    // Shares the counter and the gate with decode_highres, so file_decodes sums both kinds of
    // work. The throw comes after the gate, which lets a test hold a worker before it fails.
    d.native_preview = [this](std::string_view, std::uint32_t) -> std::optional<shell_preview::ShellPreviewImage> {
      ++file_decodes;
      gate.pass();
      if (native_throws) throw std::runtime_error("boom");
      if (file_fails) return std::nullopt;
      return shell_preview::ShellPreviewImage{{1, 2, 3, 4}, 1, 1};
    };
    d.file_key = [this](std::string_view) -> std::optional<std::string> {
      // An optional string cannot be atomic like the other switches, so set_key and this reader
      // share a mutex.
      std::lock_guard l(key_mutex);
      return key;
    };
    cache = ThumbnailCache::create(d);
    cache->set_notifier([this] { ++wakeups; });
  }
  ~Thumbnails() override {
    // The order matters: a worker parked at a closed gate would keep settle() waiting until it
    // gave up. Settling must also come before the members go, because the fake decoders reach them
    // through this.
    gate.release();
    settle();
  }

  // Until no worker of this cache runs.
  void settle() {
    // The worker count belongs to no single cache, while the in-flight tables belong to this one,
    // so both must reach zero before a test reads results or counters.
    const bool ended = quorvantel::testing::eventually([&] {
      const auto s = cache->sizes();
      return running_thumbnail_workers() == 0 && s.highres_in_flight == 0 && s.native_in_flight == 0;
    });
    if (!ended) {
      const auto s = cache->sizes();
      ADD_FAILURE() << "workers did not end: " << running_thumbnail_workers() << " running, "
                    << s.highres_in_flight << " file pictures and " << s.native_in_flight << " previews in flight";
    }
  }
  void set_key(std::optional<std::string> k) {
    std::lock_guard l(key_mutex);
    key = std::move(k);
  }

  std::atomic<std::int64_t> clock_ms{1'000'000};
  std::atomic<int> data_decodes{0}, file_decodes{0}, wakeups{0};
  std::atomic<bool> data_fails{false}, file_fails{false}, native_throws{false};
  std::mutex key_mutex;
  std::optional<std::string> key = "1-10";
  Gate gate;
  std::shared_ptr<ThumbnailCache> cache;
};

// One id holds one picture. Repeating the URL is a hit, another URL under the same id decodes
// again, and an empty URL removes the entry.
TEST_F(Thumbnails, DataUrlHitsByTheWholeUrl) {
  const std::string a = "data:image/png;base64," + std::string(40, 'A');
  const std::string b = a.substr(0, a.size() - 1) + "B";  // the same first 32 bytes
  ASSERT_TRUE(cache->from_data_url("x", a));
  const auto again = cache->from_data_url("x", a);
  EXPECT_EQ(data_decodes, 1);
  ASSERT_TRUE(again);
  ASSERT_TRUE(cache->from_data_url("x", b));
  EXPECT_EQ(data_decodes, 2);
  // The preview went away: so does its picture.
  EXPECT_FALSE(cache->from_data_url("x", ""));
  EXPECT_EQ(cache->sizes().data_url, 0u);
}

TEST_F(Thumbnails, AFailedPreviewIsRememberedUntilItChangesOrLeaves) {
  data_fails = true;
  // Five requests for the same failing URL cost one decode, since the failure is stored against
  // the id and its URL.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(cache->from_data_url("x", "data:,AAAA"));
  EXPECT_EQ(data_decodes, 1);
  EXPECT_FALSE(cache->from_data_url("x", "data:,BBBB"));
  EXPECT_EQ(data_decodes, 2);
  data_fails = false;
  EXPECT_FALSE(cache->from_data_url("x", "data:,BBBB"));  // still the remembered failure
  EXPECT_EQ(data_decodes, 2);
  const std::vector<std::string> none;
  // Pruning with an empty list drops the remembered failure as well as pictures, so the next
  // request reaches the decoder, which now succeeds.
  cache->prune(none);
  EXPECT_TRUE(cache->from_data_url("x", "data:,BBBB"));
  EXPECT_EQ(data_decodes, 3);
}

TEST_F(Thumbnails, The65thPreviewEvictsTheSeventeenLeastUsed) {
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(cache->from_data_url("id" + std::to_string(i), "data:,A"));
  // Touching id0 moves it to the back of the eviction order, leaving id1 as the oldest.
  ASSERT_TRUE(cache->from_data_url("id0", "data:,A"));  // a hit: now the most recent
  EXPECT_EQ(data_decodes, 64);
  ASSERT_TRUE(cache->from_data_url("id64", "data:,A"));
  // Of 65 entries the 17 least recently used go, id1 to id17. What stays is id18 to id63 (46), id0
  // and id64, 48 in total.
  EXPECT_EQ(cache->sizes().data_url, 48u);
  const int before = data_decodes;
  // The survivors are checked first, because asking for the evicted id17 decodes and inserts it
  // again.
  EXPECT_TRUE(cache->from_data_url("id0", "data:,A"));
  EXPECT_TRUE(cache->from_data_url("id18", "data:,A"));
  EXPECT_EQ(data_decodes, before);
  EXPECT_TRUE(cache->from_data_url("id17", "data:,A"));  // evicted: decoded again
  EXPECT_EQ(data_decodes, before + 1);
}

TEST_F(Thumbnails, The25thFilePictureCutsTheTableTo18) {
  for (int i = 0; i < 25; ++i) {
    EXPECT_FALSE(cache->request_highres("id" + std::to_string(i), "/s/a.png"));
    // Settling every round keeps the worker limit from turning a request away and makes the
    // pictures arrive in id order.
    settle();
  }
  // The 25th picture removes the seven oldest, id0 to id6, so id24 is a hit and id0 starts a new
  // decode. That makes 25 + 1 = 26 wake-ups.
  EXPECT_EQ(cache->sizes().highres, 18u);
  EXPECT_TRUE(cache->request_highres("id24", "/s/a.png"));
  EXPECT_FALSE(cache->request_highres("id0", "/s/a.png"));
  settle();
  EXPECT_EQ(wakeups, 26);
}

TEST_F(Thumbnails, AtMostTwoWorkersAndOnePerId) {
  // A closed gate holds the started workers inside their decoders, so the counts below cannot
  // change under the test.
  gate.close();
  EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));
  EXPECT_FALSE(cache->request_native_preview("b", "/s/b.pdf"));
  EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));  // in flight already
  EXPECT_EQ(running_thumbnail_workers(), 2u);
  // File pictures and previews share the limit of two, so c is turned away. It is not queued
  // either: after the release, file_decodes is still 2.
  EXPECT_FALSE(cache->request_highres("c", "/s/c.png"));
  const auto s = cache->sizes();
  EXPECT_EQ(s.highres_in_flight, 1u);
  EXPECT_EQ(s.native_in_flight, 1u);
  gate.release();
  settle();
  EXPECT_EQ(file_decodes, 2);
  EXPECT_TRUE(cache->request_highres("a", "/s/a.png"));
  EXPECT_TRUE(cache->request_native_preview("b", "/s/b.pdf"));
}

TEST_F(Thumbnails, AFailedDecodeIsRetriedAfterAMinuteOrAChangedFile) {
  file_fails = true;
  EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));
  settle();
  EXPECT_EQ(wakeups, 0);  // a failed decode does not wake the dock
  // The key stays the same up to 59,999 ms, so the failure stands; one more millisecond makes
  // 60,000 and a second decode. A new key retries after only 10 ms, and the last step repeats that
  // key too soon for a fourth.
  struct Step {
    std::int64_t advance_ms;
    std::optional<std::string> key;
    int decodes;
  } steps[] = {{0, "1-10", 1}, {59'999, "1-10", 1}, {1, "1-10", 2}, {10, "2-10", 3}, {10, "2-10", 3}};
  for (const auto& step : steps) {
    clock_ms += step.advance_ms;
    set_key(step.key);
    EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));
    settle();
    EXPECT_EQ(file_decodes, step.decodes) << step.advance_ms << " " << *step.key;
  }
}

TEST_F(Thumbnails, UnreadableMetadataStartsNothing) {
  // Without a file key neither kind of request starts a worker, although both fake decoders would
  // succeed.
  set_key(std::nullopt);
  EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));
  EXPECT_FALSE(cache->request_native_preview("a", "/s/a.pdf"));
  settle();
  EXPECT_EQ(file_decodes, 0);
}

TEST_F(Thumbnails, AThrowingNativePreviewWarnsTwiceAndRepaints) {
  log::Capture capture;
  native_throws = true;
  EXPECT_FALSE(cache->request_native_preview("a", "/s/a.pdf"));
  settle();
  // Unlike a failed file picture, a preview found unavailable does wake the dock.
  EXPECT_EQ(wakeups, 1);
  const std::string_view target = "quorvantel_lib::modules::native_dock::thumbnails";
  EXPECT_TRUE(capture.contains(log::Level::warn, target,
                               "native_preview worker: shell_preview::generate panicked for id=a staged=/s/a.pdf; "
                               "treating as no-preview"));
  EXPECT_TRUE(capture.contains(log::Level::warn, target,
                               "native_preview worker: marked unavailable id=a (preview generation returned None)"));
  // Counting the warnings under this target rules out a third that the two text checks would miss.
  int warns = 0;
  for (const auto& r : capture.records())
    if (r.level == log::Level::warn && r.target == target) ++warns;
  EXPECT_EQ(warns, 2);
  EXPECT_EQ(cache->sizes().native_unavailable, 1u);
}

TEST_F(Thumbnails, PruneKeepsOnlyCurrentItemsAndLeavesWorkersAlone) {
  ASSERT_TRUE(cache->from_data_url("a", "data:,A"));
  ASSERT_TRUE(cache->from_data_url("b", "data:,A"));
  EXPECT_FALSE(cache->request_highres("a", "/s/a.png"));
  // The picture of a has to be stored before the prune, or there would be nothing of it to remove.
  settle();
  gate.close();
  // The worker for b waits at the gate, so prune runs while it is in flight.
  EXPECT_FALSE(cache->request_highres("b", "/s/b.png"));
  const std::vector<std::string> keep{"b"};
  cache->prune(keep);
  auto s = cache->sizes();
  EXPECT_EQ(s.data_url, 1u);
  // The finished picture of a is gone, while the in-flight entry of b remains because pruning does
  // not touch running work.
  EXPECT_EQ(s.highres, 0u);
  EXPECT_EQ(s.highres_in_flight, 1u);
  gate.release();
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::thumbnails
