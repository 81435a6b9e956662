#include "modules/persistence/persister.hpp"

#include <algorithm>
#include <exception>

#include "log/log.hpp"
#include "platform/atomic_file.hpp"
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
  platform::spawn_named("quorvantel-persist", [p = persister] { p->writer_loop(); }).detach();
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
    if (write.generation <= file->second.newest_queued) return;
    file->second.newest_queued = write.generation;
    write.due = clock_->now() + debounce_;
    auto it = pending_.find(write.file_name);
    if (it == pending_.end()) {
      std::string name = write.file_name;
      pending_.emplace(std::move(name), std::move(write));
    } else {
      it->second = std::move(write);
    }
  }
  queued_.notify_one();
}

std::shared_ptr<Persister::FileSlot> Persister::slot_for(const std::string& file_name) {
  std::lock_guard lock(lock_);
  auto file = files_.find(file_name);
  if (file == files_.end()) file = files_.emplace(file_name, FileState{}).first;
  return file->second.slot;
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
    in_flight_ += due.size();
  }
  flush_taken(due);
  return remaining > 0 ? util::Clock::duration(kBusyPoll) : util::Clock::duration(kIdlePoll);
}

void Persister::writer_loop() {
  for (;;) {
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
      queued_.wait(lock, [this] { return !pending_.empty(); });
      continue;
    }
    clock_->sleep_for(pause);
  }
}

void Persister::flush_one(const PendingWrite& write) {
  const auto slot = slot_for(write.file_name);
  std::lock_guard file_lock(slot->write_lock);
  // The drain and the writer thread may both hold entries of one file; the newer one wins.
  if (write.generation <= slot->written) return;
  slot->written = write.generation;
  try {
    const json::Value* value = &write.value;
    BuiltEnvelope built;
    if (write.source) {
      auto made = write.source();
      envelopes_built_.fetch_add(1, std::memory_order_relaxed);
      if (!made) return;
      built = std::move(*made);
      value = &built.value;
      // The state it was built from may be newer than the queued change: writes of changes
      // it already holds are stale from now on.
      slot->written = std::max(slot->written, built.generation);
    }
    auto store = Store::open_for_write(folder_, write.file_name);
    if (!store) {
      log::error(kLogTarget, "persistence: failed to open {}: {}", write.file_name, store.error());
      return;
    }
    store->set(kPayloadKey, *value);
    if (auto saved = store->save(write_); !saved)
      log::error(kLogTarget, "persistence: failed to save {}: {}", write.file_name, saved.error());
  } catch (const std::exception& e) {
    log::error(kLogTarget, "persistence: failed to save {}: {}", write.file_name, e.what());
  }
}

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
  in_flight_ -= taken.size();
  landed_.notify_all();
}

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
