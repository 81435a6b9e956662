/*
 * Moves queued saves of state files onto disk. The pending map holds one entry per file; the
 * writer thread or a drain takes entries out, counts them as in flight, and writes them one after
 * another under each file's own lock. A write that lands then releases the callbacks waiting for
 * its generation. The maps and the counter share one lock, which is let go before an envelope is
 * built, a file is written or a callback runs.
 */
#include "modules/persistence/persister.hpp"

#include <algorithm>
#include <exception>

#include "log/log.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::persistence {

Persister::Persister(Options options)
    : folder_(std::move(options.folder)),
      clock_(std::move(options.clock)),
      debounce_(options.debounce),
      write_(options.write ? std::move(options.write) : WriteFileFn(platform::write_file_atomically)) {}

std::shared_ptr<Persister> Persister::create_without_writer(Options options) {
  return std::shared_ptr<Persister>(new Persister(std::move(options)));
}

std::shared_ptr<Persister> Persister::create(Options options) {
  auto persister = create_without_writer(std::move(options));
  // The lambda's shared pointer keeps the persister alive for as long as the loop runs, even after
  // callers drop theirs.
  platform::spawn_detached("quorvantel-persist", [p = persister] { p->writer_loop(); });
  return persister;
}

void Persister::queue_envelope(std::string_view file_name, json::Value envelope, Generation generation) {
  queue_write(PendingWrite{std::move(envelope), std::string(file_name), {}, generation});
}

void Persister::queue_source(std::string_view file_name, EnvelopeSource source, Generation generation) {
  queue_write(PendingWrite{{}, std::string(file_name), {}, generation, std::move(source)});
}

void Persister::queue_write(PendingWrite write) {
  {
    std::lock_guard lock(lock_);
    auto file = files_.find(write.file_name);
    if (file == files_.end()) file = files_.emplace(write.file_name, FileState{}).first;
    // An equal generation is dropped too. The mark outlives the pending entry: after 7 was taken
    // out and written, a late 5 is still refused. It starts at 0, so usable generations start at
    // 1.
    if (write.generation <= file->second.newest_queued) return;
    file->second.newest_queued = write.generation;
    auto it = pending_.find(write.file_name);
    if (it == pending_.end()) {
      // With the default debounce, changes at 0, 100 and 200 ms give one write due at 250 ms,
      // holding the third value.
      write.due = clock_->now() + debounce_;
      std::string name = write.file_name;
      pending_.emplace(std::move(name), std::move(write));
    } else {
      // A newer value keeps the due time of the first unwritten change: restarting the wait
      // on every change would let a steady stream of changes hold the file back for ever.
      write.due = it->second.due;
      it->second = std::move(write);
    }
  }
  // Notified after the lock is released, so the woken writer thread does not at once block on it.
  queued_.notify_one();
}

// The reference stays valid when other files are added, because map nodes do not move, but its
// fields may only be touched while lock_ is held.
Persister::FileState& Persister::file_state(const std::string& file_name) {
  auto file = files_.find(file_name);
  if (file == files_.end()) file = files_.emplace(file_name, FileState{}).first;
  return file->second;
}

std::shared_ptr<Persister::FileSlot> Persister::slot_for(const std::string& file_name) {
  std::lock_guard lock(lock_);
  return file_state(file_name).slot;
}

void Persister::after_write(std::string_view file_name, Generation generation, std::function<void()> then) {
  {
    std::lock_guard lock(lock_);
    auto& file = file_state(std::string(file_name));
    // Checked and registered under the lock that landed() takes to raise the mark, so a callback
    // cannot slip between the two and be missed.
    if (file.landed < generation) {
      file.after_landing.emplace_back(generation, std::move(then));
      return;
    }
  }
  then();
}

void Persister::landed(const std::string& file_name, Generation generation) {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(lock_);
    auto& file = file_state(file_name);
    // Writes report here after leaving the file's lock, so two threads may report out of order: 8
    // and then 7 must leave the mark at 8.
    file.landed = std::max(file.landed, generation);
    auto& waiting = file.after_landing;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (it->first <= file.landed) {
        // Moved out first and run after the lock is released, so a callback may queue another save
        // without deadlocking.
        due.push_back(std::move(it->second));
        it = waiting.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& then : due) {
    // One failing callback must not keep the remaining ones from running.
    try {
      then();
    } catch (const std::exception& e) {
      log::error(kLogTarget, "persistence: work after saving {} failed: {}", file_name, e.what());
    }
  }
}

util::Clock::duration Persister::writer_step() {
  std::vector<PendingWrite> due;
  std::size_t remaining = 0;
  {
    std::lock_guard lock(lock_);
    const auto now = clock_->now();
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.due <= now) {
        due.push_back(std::move(it->second));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    remaining = pending_.size();
    // Raised under the same lock that removes the entries, so a drain sees each one either as
    // pending or as in flight.
    in_flight_ += due.size();
  }
  flush_taken(due);
  // The count predates the writes, so a save queued meanwhile can still yield kIdlePoll; the loop
  // checks pending_ again before it waits.
  return remaining > 0 ? util::Clock::duration(kBusyPoll) : util::Clock::duration(kIdlePoll);
}

void Persister::writer_loop() {
  for (;;) {
    // A round that throws leaves this value in place, so the loop pauses 50 ms instead of
    // spinning.
    util::Clock::duration pause = kBusyPoll;
    try {
      pause = writer_step();
    } catch (const std::exception& e) {
      log::error(kLogTarget, "persister: writer round failed: {}", e.what());
    } catch (...) {
      log::error(kLogTarget, "persister: writer round failed");
    }
    if (pause == kIdlePoll) {
      // Nothing pending: a background process should cost nothing until the next save.
      std::unique_lock lock(lock_);
      // The predicate is tested before sleeping, so a save queued since the last round is not
      // missed.
      queued_.wait(lock, [this] { return !pending_.empty(); });
      continue;
    }
    clock_->sleep_for(pause);
  }
}

void Persister::flush_one(const PendingWrite& write) {
  std::optional<Generation> saved;
  {
    const auto slot = slot_for(write.file_name);
    std::lock_guard file_lock(slot->write_lock);
    saved = save_locked(*slot, write);
  }
  // Outside the file's lock: what waited for this write may take its time.
  if (saved) landed(write.file_name, *saved);
}

// The caller holds the file's write_lock. The result can exceed the queued generation: an entry
// queued as 5 whose source builds state 9 returns 9, which releases callbacks up to 9 and makes a
// queued 7 stale.
std::optional<Generation> Persister::save_locked(FileSlot& file, const PendingWrite& write) {
  auto* slot = &file;
  // The drain and the writer thread may both hold entries of one file; the newer one wins.
  if (write.generation <= slot->written) return std::nullopt;
  // Raised before the attempt, so an older entry stays refused even when this write fails.
  slot->written = write.generation;
  try {
    json::Value value;
    std::optional<std::int64_t> dated;
    if (!write.source) {
      value = write.value;
    } else {
      // Dated from before the state was taken: whatever changed after it is younger than the file.
      dated = platform::file_time_now();
      auto made = write.source();
      envelopes_built_.fetch_add(1, std::memory_order_relaxed);
      if (!made) return std::nullopt;
      value = std::move(made->value);
      // The state it was built from may be newer than the queued change: writes of changes
      // it already holds are stale from now on.
      slot->written = std::max(slot->written, made->generation);
    }
    // The first write reads the file to keep its other keys; later ones reuse what the last
    // successful save remembered.
    auto store = slot->others ? Store::open_known(folder_, write.file_name, *slot->others)
                              : Store::open_for_write(folder_, write.file_name);
    if (!store) {
      log::error(kLogTarget, "persistence: failed to open {}: {}", write.file_name, store.error());
      return std::nullopt;
    }
    store->set(kPayloadKey, std::move(value));
    if (auto saved = store->save(write_, dated); !saved) {
      log::error(kLogTarget, "persistence: failed to save {}: {}", write.file_name, saved.error());
      return std::nullopt;
    }
    (void)store->take(kPayloadKey);
    // The payload was taken out first, so only the other keys stay in memory between writes.
    slot->others = store->object();
    return slot->written;
  } catch (const std::exception& e) {
    log::error(kLogTarget, "persistence: failed to save {}: {}", write.file_name, e.what());
  }
  return std::nullopt;
}

// These entries are not counted as in flight, so a drain does not wait for them.
std::vector<PendingWrite> Persister::take_all_pending() {
  std::vector<PendingWrite> out;
  std::lock_guard lock(lock_);
  out.reserve(pending_.size());
  for (auto& [name, w] : pending_) out.push_back(std::move(w));
  pending_.clear();
  return out;
}

void Persister::flush_taken(const std::vector<PendingWrite>& taken) {
  if (taken.empty()) return;
  for (const auto& w : taken) flush_one(w);
  std::lock_guard lock(lock_);
  // Lowered once for the whole batch, after its last entry and that entry's callbacks are done.
  in_flight_ -= taken.size();
  landed_.notify_all();
}

// Must not be called from a callback that a batch write runs: that batch is still counted, so the
// wait would never end.
void Persister::drain() {
  std::vector<PendingWrite> taken;
  {
    std::lock_guard lock(lock_);
    taken.reserve(pending_.size());
    for (auto& [name, w] : pending_) taken.push_back(std::move(w));
    pending_.clear();
    in_flight_ += taken.size();
  }
  flush_taken(taken);
  // The process may end right after this: the writer thread's current write must land first.
  std::unique_lock lock(lock_);
  landed_.wait(lock, [&] { return in_flight_ == 0; });
}

void Persister::drain_on_exit() {
  drain();
  log::info("quorvantel_lib", "persister: drained pending writes on exit");
}

std::size_t Persister::pending_count() const {
  std::lock_guard lock(lock_);
  return pending_.size();
}

}  // namespace quorvantel::modules::persistence
