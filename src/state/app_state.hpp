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
#include "modules/updater/found_update.hpp"
#include "modules/stash/announcer.hpp"
#include "modules/stash/manager/manager.hpp"
#include "shell/app.hpp"
#include "state/notification_history.hpp"
#include "state/shared_preferences.hpp"

namespace quorvantel::modules::activation::engine {
class ActivationEngine;
}

namespace quorvantel::state {

// A value behind its own mutex.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

struct AppState {
  std::shared_ptr<SharedPreferences> preferences;
  std::shared_ptr<modules::stash::StashManager> stash;
  std::shared_ptr<modules::persistence::Persister> persister;
  NotificationHistory notifications;
  // What the last update check found; never persisted.
  std::shared_ptr<Guarded<std::optional<modules::updater::FoundUpdate>>> pending_update =
      std::make_shared<Guarded<std::optional<modules::updater::FoundUpdate>>>();
  Guarded<std::shared_ptr<modules::activation::engine::ActivationEngine>> engine;
  Guarded<std::optional<modules::native_dock::NativeDockHandle>> dock;
  // Tells the windows and then the dock of stash changes, a burst at a time (see announcer.hpp);
  // none until create() made it.
  std::shared_ptr<modules::stash::ChangeAnnouncer> announcer;

  // Start-up: the staging root, the settings, the stash from its manifest, the orphan sweep,
  // the persister (its writer thread starts here), the stash's save listener and the history.
  // Every failure is handled inside.
  static std::shared_ptr<AppState> create(const shell::App& app);
};

// Installs queue_manifest_save as the stash's change listener, with the persister's generations.
void connect_stash_to_persister(const std::shared_ptr<modules::stash::StashManager>& stash,
                                const std::shared_ptr<modules::persistence::Persister>& persister);

// The stash's change listener: queues a save of "stash.json" for the change of `generation`; the
// list written is the newest one when the write happens, so a burst of changes builds it once.
void queue_manifest_save(modules::persistence::Persister& persister, std::weak_ptr<modules::stash::StashManager> stash,
                         modules::persistence::Generation generation);

// The announcer's telling: "stash-changed" with the whole current list to every window, then,
// when asked, WM_DOCK_REFRESH to the dock; the number of items told.
std::size_t announce_stash_now(const shell::App& app, AppState& state, bool refresh_dock);

// Writes every pending state file now and logs it; the exit path and an update install use it.
void drain_pending_writes(const AppState& state);

}  // namespace quorvantel::state
