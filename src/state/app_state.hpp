#pragma once
// The one application state of a run, built once during setup and managed by the shell: the
// settings, the stash, the persister, the notification history and three slots later code
// fills (the found update, the activation engine, the dock). Every part is shared by handle.

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "modules/native_dock/native_dock.hpp"
#include "modules/persistence/persister.hpp"
#include "modules/stash/manager/manager.hpp"
#include "shell/app.hpp"
#include "state/notification_history.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::activation {
class ActivationEngine;
}

namespace quorvantel::state {

// A value behind its own mutex.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

// An update the updater found and has not installed yet (the updater fills it in).
struct PendingUpdate {
  std::string version;
};

struct AppState {
  std::shared_ptr<SharedPreferences> preferences;
  std::shared_ptr<modules::stash::StashManager> stash;
  std::shared_ptr<modules::persistence::Persister> persister;
  NotificationHistory notifications;
  std::shared_ptr<Guarded<std::optional<PendingUpdate>>> pending_update =
      std::make_shared<Guarded<std::optional<PendingUpdate>>>();
  Guarded<std::shared_ptr<modules::activation::ActivationEngine>> engine;
  Guarded<std::optional<modules::native_dock::NativeDockHandle>> dock;

  // Start-up: the staging root, the settings, the stash from its manifest, the orphan sweep,
  // the persister (its writer thread starts here), the stash's save listener and the history.
  // Every failure is handled inside.
  static std::shared_ptr<AppState> create(const shell::App& app);
};

// The stash's change listener: queues the whole list under "stash.json" with the generation the
// manager took together with the list.
void queue_manifest_save(modules::persistence::Persister& persister, std::span<const StashItem> items,
                         modules::persistence::Generation generation);

// Writes every pending state file now and logs it; the exit path and an update install use it.
void drain_pending_writes(const AppState& state);

}  // namespace quorvantel::state
