#pragma once
// The notification history: every toast the user saw, newest first, the 80 newest kept,
// saved whole to "notifications.json" after each change. It never emits events itself;
// whoever adds an entry announces it. A cheap handle: copies share one list.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "modules/persistence/persister.hpp"
#include "platform/shared_mutex.hpp"
#include "state/notification_entry.hpp"

namespace quorvantel::state {

inline constexpr std::string_view kStateLogTarget = "quorvantel_lib::state";
inline constexpr std::size_t kNotificationHistoryLimit = 80;

// A new entry made now: a fresh random version 4 id and `at` the system clock in
// milliseconds since 1970 (0 when the clock reads earlier).
NotificationEntry make_notification_entry(NotificationKind kind, std::string title, std::optional<std::string> message);

class NotificationHistory {
 public:
  NotificationHistory() : NotificationHistory(std::vector<NotificationEntry>{}) {}
  // The list as given, newest first; it is not trimmed until the next push.
  explicit NotificationHistory(std::vector<NotificationEntry> entries);

  // The stored history of `folder`, or an empty one when there is none that can be used.
  static NotificationHistory load(const std::string& folder);

  // Adds the entry at the front, drops the oldest beyond 80 and queues the whole list.
  void push(modules::persistence::Persister& persister, NotificationEntry entry);

  // Empties the history and queues the empty list.
  void clear(modules::persistence::Persister& persister);

  // A copy of the list, newest first.
  std::vector<NotificationEntry> list() const;

 private:
  struct Shared {
    mutable platform::SharedMutex lock;
    std::vector<NotificationEntry> entries;
  };
  std::shared_ptr<Shared> shared_;
};

// The command of the same name: clears the history and saves the empty list.
inline void clear_notification_history(NotificationHistory& history, modules::persistence::Persister& persister) {
  history.clear(persister);
}

}  // namespace quorvantel::state
