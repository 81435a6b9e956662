#pragma once
// The only writer of the state files. Callers hand it a whole record and a file name; it
// wraps the record in its envelope at once and keeps the newest envelope per file, and its
// writer thread writes each file the debounce (250 ms) after its first unwritten change: a
// burst costs one write per debounce, and a stream of changes never holds the file back.
// The exit drain writes whatever is still pending. A file whose record is large and changes
// often (the stash) is queued as a source instead: the envelope is built once per write, by
// whoever writes it, from the newest state at that moment, so a burst of changes costs one build;
// such a file is dated from the moment before that state was taken.
// While nothing is pending the writer thread sleeps until something is queued.
//
// Order: every save carries a generation. Callers that change shared state from several
// threads take the generation under the same lock as the change (next_generation), so a
// copy queued late never replaces a newer one: the persister keeps the highest generation
// per file, and writes of one file are serialised, so an older value never lands after a newer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "modules/persistence/store.hpp"
#include "modules/persistence/versioned_payload.hpp"
#include "util/clock.hpp"

namespace quorvantel::modules::persistence {

inline constexpr std::string_view kPreferencesFile = "preferences.json";
inline constexpr std::string_view kStashFile = "stash.json";
inline constexpr std::string_view kNotificationsFile = "notifications.json";

using Generation = std::uint64_t;

// An envelope built at write time, with the generation of the state it was built from.
struct BuiltEnvelope {
  json::Value value;
  Generation generation = 0;
};
// Builds the newest envelope of a file; an error text when the record has no JSON value form
// (the source reports it: nothing is written).
using EnvelopeSource = std::function<std::expected<BuiltEnvelope, std::string>()>;

struct PendingWrite {
  json::Value value;  // the whole envelope, unless `source` builds it
  std::string file_name;
  util::Clock::time_point due;  // the writer thread writes it no earlier than this
  Generation generation = 0;
  EnvelopeSource source = {};
};

class Persister {
 public:
  struct Options {
    std::string folder;  // the folder of the state files (UTF-8)
    std::shared_ptr<util::Clock> clock = util::steady_clock();
    util::Clock::duration debounce = std::chrono::milliseconds(250);
    WriteFileFn write = {};  // empty: the atomic file write of the platform
  };

  static constexpr auto kBusyPoll = std::chrono::milliseconds(50);
  static constexpr auto kIdlePoll = std::chrono::seconds(1);

  // Starts the writer thread (detached, it runs until the process ends); a thread that
  // cannot be started is fatal.
  static std::shared_ptr<Persister> create(Options options);
  // Without a writer thread: whoever holds it calls writer_step or drain_on_exit.
  static std::shared_ptr<Persister> create_without_writer(Options options);

  Persister(const Persister&) = delete;
  Persister& operator=(const Persister&) = delete;

  // A number above every generation handed out before.
  Generation next_generation() { return generation_.fetch_add(1, std::memory_order_relaxed) + 1; }

  // Queues the whole record for `file_name` (the Preferences, the list of stash items or of
  // notification entries; any record with a JSON codec). A save whose generation is not above the
  // newest one queued for that file is stale and dropped (success: newer state is on its way).
  template <class R>
  std::expected<void, std::string> queue_save(std::string_view file_name, const R& record, Generation generation) {
    auto envelope = VersionedPayload::to_json_value(kSchemaVersion, record);
    envelopes_built_.fetch_add(1, std::memory_order_relaxed);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    queue_envelope(file_name, std::move(*envelope), generation);
    return {};
  }

  // For callers whose calls are ordered already: the order of the calls is the order.
  template <class R>
  std::expected<void, std::string> queue_save(std::string_view file_name, const R& record) {
    return queue_save(file_name, record, next_generation());
  }

  void queue_envelope(std::string_view file_name, json::Value envelope, Generation generation);

  // Queues a write of `file_name` whose envelope `source` builds when the write happens. A
  // newer queued write replaces it unbuilt; `generation` orders it as for queue_save.
  void queue_source(std::string_view file_name, EnvelopeSource source, Generation generation);

  // Runs `then` once a write of `file_name` holding the state of `generation` (or a later one)
  // has landed: at once when one has, else on the thread of that write. Work that must not
  // happen before the file says so (deleting what the older file still names) waits here.
  void after_write(std::string_view file_name, Generation generation, std::function<void()> then);

  // One round of the writer thread: writes every entry that is due and returns how long to
  // pause before the next round (kBusyPoll while writes remain pending, else kIdlePoll: the
  // writer thread then waits, without a time-out, for the next save to be queued).
  util::Clock::duration writer_step();

  // The writer thread's body.
  [[noreturn]] void writer_loop();

  // How many envelopes were built so far, when queued or when written.
  std::uint64_t envelopes_built() const { return envelopes_built_.load(std::memory_order_relaxed); }

  // Writes one entry into its store file; failures are logged, never retried.
  void flush_one(const PendingWrite& write);

  // Takes every pending write out, due or not; the caller owns them from then on.
  std::vector<PendingWrite> take_all_pending();

  // Writes every pending entry now, on the calling thread, and returns once no write is in
  // flight on any thread: an entry the writer thread took a moment earlier has landed too.
  void drain();

  // At exit: drain, then the log record.
  void drain_on_exit();

  const std::string& folder() const { return folder_; }
  std::size_t pending_count() const;

 private:
  explicit Persister(Options options);

  // Serialises the writes of one file and remembers the newest generation written.
  struct FileSlot {
    std::mutex write_lock;
    Generation written = 0;
    // The file's other keys as last saved: later writes need not read the file back.
    std::optional<json::Value> others;
  };
  struct FileState {
    Generation newest_queued = 0;
    Generation landed = 0;  // the newest generation a successful write held
    std::vector<std::pair<Generation, std::function<void()>>> after_landing;
    std::shared_ptr<FileSlot> slot = std::make_shared<FileSlot>();
  };

  std::shared_ptr<FileSlot> slot_for(const std::string& file_name);
  FileState& file_state(const std::string& file_name);  // under lock_
  // Writes one entry under its file's write lock; the generation it saved, none when nothing landed.
  std::optional<Generation> save_locked(FileSlot& slot, const PendingWrite& write);
  // A write of `generation` landed: runs what waited for it.
  void landed(const std::string& file_name, Generation generation);
  void queue_write(PendingWrite write);
  // Flushes entries taken out with in_flight_ raised, then lowers it.
  void flush_taken(const std::vector<PendingWrite>& taken);

  std::string folder_;
  std::shared_ptr<util::Clock> clock_;
  util::Clock::duration debounce_;
  WriteFileFn write_;
  std::atomic<Generation> generation_{0};

  mutable std::mutex lock_;  // guards pending_, files_ and in_flight_
  std::condition_variable landed_;
  std::condition_variable queued_;  // the idle writer thread waits on it
  std::atomic<std::uint64_t> envelopes_built_{0};
  std::size_t in_flight_ = 0;  // taken out by the writer thread or a drain, not yet written
  std::map<std::string, PendingWrite, std::less<>> pending_;
  std::map<std::string, FileState, std::less<>> files_;
};

}  // namespace quorvantel::modules::persistence
