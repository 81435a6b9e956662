#include "modules/persistence/persister.hpp"

#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "log/log.hpp"
#include "platform/atomic_file.hpp"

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
  try {
    std::thread([p = persister] { p->writer_loop(); }).detach();
  } catch (const std::system_error& e) {
    log::error(kLogTarget, "persister: failed to spawn thread: {}", e.what());
    log::flush();
    std::abort();
  }
  return persister;
}

void Persister::queue_envelope(std::string_view file_name, json::Value envelope, Generation generation) {
  std::lock_guard lock(lock_);
  auto file = files_.find(file_name);
  if (file == files_.end()) file = files_.emplace(std::string(file_name), FileState{}).first;
  if (generation <= file->second.newest_queued) return;
  file->second.newest_queued = generation;
  const auto due = clock_->now() + debounce_;
  auto it = pending_.find(file_name);
  if (it == pending_.end()) {
    pending_.emplace(std::string(file_name), PendingWrite{std::move(envelope), std::string(file_name), due, generation});
  } else {
    it->second = PendingWrite{std::move(envelope), std::string(file_name), due, generation};
  }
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
    util::Clock::duration pause = kIdlePoll;
    try {
      pause = writer_step();
    } catch (const std::exception& e) {
      log::error(kLogTarget, "persister: writer round failed: {}", e.what());
    } catch (...) {
      log::error(kLogTarget, "persister: writer round failed");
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
    auto store = Store::open_for_write(folder_, write.file_name);
    if (!store) {
      log::error(kLogTarget, "persistence: failed to open {}: {}", write.file_name, store.error());
      return;
    }
    store->set(kPayloadKey, write.value);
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
