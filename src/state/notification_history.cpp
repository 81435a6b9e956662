/*
 * Creates notification entries and keeps them in one locked list that is mirrored to disk. A push
 * or clear changes the list under the write lock, takes a save generation there, then hands the
 * persister its own snapshot once the lock is released. Readers get a copy under the read lock.
 */
#include "state/notification_history.hpp"

#include <chrono>
#include <mutex>

#include "log/log.hpp"
#include "modules/persistence/loader.hpp"
#include "util/uuid.hpp"

namespace quorvantel::state {

namespace persistence = modules::persistence;

NotificationEntry make_notification_entry(NotificationKind kind, std::string title, std::optional<std::string> message) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The count is signed: a clock set before 1970 gives, say, -5, which a bare cast would wrap to a
  // huge unsigned time.
  return NotificationEntry{util::new_uuid_v4(), kind, std::move(title), std::move(message),
                           ms > 0 ? static_cast<std::uint64_t>(ms) : 0};
}

NotificationHistory::NotificationHistory(std::vector<NotificationEntry> entries) : shared_(std::make_shared<Shared>()) {
  shared_->entries = std::move(entries);
}

NotificationHistory NotificationHistory::load(const std::string& folder) {
  auto entries = persistence::load<std::vector<NotificationEntry>>(folder, persistence::kNotificationsFile);
  // The loaded vector is moved out only when there is one; otherwise the history starts empty and
  // the load result is not reported here.
  return NotificationHistory(entries ? std::move(*entries) : std::vector<NotificationEntry>{});
}

// The copy and its generation are taken under the write lock with the change itself, so
// of two racing pushes the later change is always the one that reaches the file.
void NotificationHistory::push(persistence::Persister& persister, NotificationEntry entry) {
  std::vector<NotificationEntry> copy;
  persistence::Generation generation = 0;
  {
    std::unique_lock lock(shared_->lock);
    auto& list = shared_->entries;
    list.insert(list.begin(), std::move(entry));
    // Normally 81 entries shrink to 80, but a loaded list of 200 grows to 201 and is cut to 80
    // here.
    if (list.size() > kNotificationHistoryLimit) list.resize(kNotificationHistoryLimit);
    copy = list;
    generation = persister.next_generation();
  }
  // Queued outside the lock so readers don't wait for it. On failure the entry stays in memory and
  // only the log tells of it.
  if (auto queued = persister.queue_save(persistence::kNotificationsFile, copy, generation); !queued)
    log::error(kStateLogTarget, "notifications: failed to queue save: {}", queued.error());
}

void NotificationHistory::clear(persistence::Persister& persister) {
  persistence::Generation generation = 0;
  {
    std::unique_lock lock(shared_->lock);
    shared_->entries.clear();
    // Taken under the same lock as the clearing, so a racing push gets a generation on the
    // matching side of it.
    generation = persister.next_generation();
  }
  if (auto queued = persister.queue_save(persistence::kNotificationsFile, std::vector<NotificationEntry>{}, generation);
      !queued)
    log::error(kStateLogTarget, "notifications: failed to queue clear: {}", queued.error());
}

std::vector<NotificationEntry> NotificationHistory::list() const {
  std::shared_lock lock(shared_->lock);
  return shared_->entries;
}

}  // namespace quorvantel::state
