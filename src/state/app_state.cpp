#include "state/app_state.hpp"

#include "json/codec.hpp"
#include "log/log.hpp"
#include "modules/augment/staging/staging.hpp"
#include "modules/persistence/loader.hpp"
#include "modules/persistence/store.hpp"
#include "platform/names.hpp"

namespace quorvantel::state {
namespace {

namespace persistence = modules::persistence;
namespace staging = modules::augment::staging;
using modules::stash::StashManager;

// The system temporary folder as the shell knows it.
std::filesystem::path temp_folder(const shell::App& app) {
  if (auto temp = app.temp_dir(); temp && !temp->empty()) return *temp;
  return staging::legacy_staging_root().parent_path();
}

// The application data folder, else the temporary folder; the staging root lies below it.
std::filesystem::path base_folder(const shell::App& app) {
  if (auto data = app.app_data_dir(); data && !data->empty()) return *data;
  return temp_folder(app);
}

void start_staging_root(const std::filesystem::path& root, const std::filesystem::path& legacy) {
  staging::init_staging_root(root);
  auto migrated = staging::migrate_legacy_staging(root, legacy);
  if (!migrated) {
    log::warn(kStateLogTarget, "staging: migration failed: {}", migrated.error().message);
  } else if (*migrated > 0) {
    log::info(kStateLogTarget, "staging: migrated {} item(s) from legacy temp root", *migrated);
  }
}

std::shared_ptr<SharedPreferences> load_preferences(const std::string& folder) {
  auto loaded = persistence::load<preferences::Preferences>(folder, persistence::kPreferencesFile);
  if (!loaded) {
    log::debug(kStateLogTarget, "preferences: no saved payload, using defaults");
    return std::make_shared<SharedPreferences>(preferences::Preferences::defaults());
  }
  return std::make_shared<SharedPreferences>(std::move(*loaded));
}

// Hydrates the stash; false when a manifest exists but could not be used.
bool load_stash(StashManager& stash, const std::string& folder, const std::filesystem::path& root,
                const std::filesystem::path& legacy) {
  auto loaded = persistence::load_checked<std::vector<StashItem>>(folder, persistence::kStashFile);
  if (loaded.unusable) return false;
  if (loaded.value) {
    log::info(kStateLogTarget, "stash: hydrating {} item(s) from manifest", loaded.value->size());
    modules::stash::rebase_legacy_items(*loaded.value, legacy, root);
    stash.load_items(std::move(*loaded.value), false);
  }
  return true;
}

void keep_folders(const std::set<std::string>& names, std::string_view why) {
  if (names.empty()) return;
  const auto root = platform::path_to_display(staging::staging_root());
  if (auto kept = staging::keep_item_folders(names); !kept) {
    log::warn(kStateLogTarget, "staging: could not record the folders to keep in {}: {}", root, kept.error());
  } else {
    log::warn(kStateLogTarget, "staging: {} folder(s) in {} are kept until the stash is cleared: {}", names.size(),
              root, why);
  }
}

// The sweep spares what the saved manifest cannot tell about: folders listed as kept, and
// folders younger than the manifest's last write (an item staged after it, its save cut short
// by a crash; with no manifest at all, every folder), which join the list: the next save makes
// them older than the manifest.
void sweep_orphans(StashManager& stash, const std::string& folder) {
  const auto kept = staging::kept_item_folders();
  if (!kept) {
    log::warn(kStateLogTarget, "staging: orphan sweep skipped: the list of kept folders cannot be read");
    return;
  }
  const auto manifest =
      platform::link_metadata(platform::path_from_utf8(persistence::join_path(folder, persistence::kStashFile)));
  const auto root = staging::staging_root();
  std::set<std::string> young;
  auto swept = stash.sweep_orphan_folders([&](std::string_view id) {
    if (kept->contains(std::string(id))) return true;
    const auto meta = platform::link_metadata(root / platform::path_from_utf8(id));
    if (manifest && meta && meta->modified < manifest->modified) return false;
    young.emplace(id);
    return true;
  });
  keep_folders(young, "they are newer than the manifest");
  if (!swept) {
    log::warn(kStateLogTarget, "staging: orphan sweep failed: {}", swept.error().message);
  } else if (*swept > 0) {
    log::info(kStateLogTarget, "staging: swept {} orphan directory(ies)", *swept);
  }
}

}  // namespace

std::shared_ptr<AppState> AppState::create(const shell::App& app) {
  const auto base = base_folder(app);
  const auto root = base / "quorvantel";
  const auto legacy = temp_folder(app) / "quorvantel";
  start_staging_root(root, legacy);
  const std::string folder = platform::path_to_utf8(base);

  auto state = std::make_shared<AppState>();
  state->preferences = load_preferences(folder);

  state->stash = std::make_shared<StashManager>();
  if (load_stash(*state->stash, folder, root, legacy)) {
    sweep_orphans(*state->stash, folder);
  } else {
    // Without a usable manifest nothing is known to be referenced: a sweep now, or one after
    // the next save, could delete the only copies of moved files. The list is written before
    // the persister starts, so before any new manifest.
    log::warn(kStateLogTarget, "staging: orphan sweep skipped: the manifest could not be used");
    keep_folders(staging::item_folder_names(), "the manifest could not be used");
  }

  state->persister = persistence::Persister::create({.folder = folder});
  connect_stash_to_persister(state->stash, state->persister);

  state->notifications = NotificationHistory::load(folder);
  // The state owns the announcer, whose telling runs under a handle taken from the weak one.
  state->announcer = std::make_shared<modules::stash::ChangeAnnouncer>(
      [weak = app.downgrade(), raw = state.get()](bool refresh_dock) {
        const auto app = weak.lock();
        return app ? announce_stash_now(*app, *raw, refresh_dock) : std::size_t{0};
      });
  return state;
}

void connect_stash_to_persister(const std::shared_ptr<StashManager>& stash,
                                const std::shared_ptr<persistence::Persister>& persister) {
  std::weak_ptr<persistence::Persister> weak = persister;
  std::weak_ptr<StashManager> weak_stash = stash;
  stash->set_change_listener(
      std::make_shared<const std::function<void(std::span<const StashItem>, std::uint64_t)>>(
          [weak, weak_stash](std::span<const StashItem>, std::uint64_t generation) {
            if (auto persister = weak.lock()) queue_manifest_save(*persister, weak_stash, generation);
          }),
      [weak] {
        auto persister = weak.lock();
        return persister ? persister->next_generation() : 0;
      },
      [weak](std::uint64_t generation, std::function<void()> then) {
        if (auto persister = weak.lock()) {
          persister->after_write(persistence::kStashFile, generation, std::move(then));
        } else {
          then();
        }
      });
}

void queue_manifest_save(persistence::Persister& persister, std::weak_ptr<StashManager> stash,
                         persistence::Generation generation) {
  // Holding the list until the write would make every later change copy it; the newest list
  // is taken when the write happens instead.
  persister.queue_source(
      persistence::kStashFile,
      [stash = std::move(stash)]() -> std::expected<persistence::BuiltEnvelope, std::string> {
        auto manager = stash.lock();
        if (!manager) return std::unexpected(std::string("the stash is gone"));
        auto [list, newest] = manager->snapshot_with_generation();
        auto envelope = persistence::VersionedPayload::to_json_value(persistence::kSchemaVersion, *list);
        if (!envelope) {
          log::error(kStateLogTarget, "stash: failed to queue manifest save: {}", envelope.error());
          return std::unexpected(std::move(envelope.error()));
        }
        return persistence::BuiltEnvelope{std::move(*envelope), newest};
      },
      generation);
}

std::size_t announce_stash_now(const shell::App& app, AppState& state, bool refresh_dock) {
  std::size_t told = 0;
  {
    const auto list = state.stash->snapshot();
    told = list->size();
    // Room for a typical item up front: a long list's text is not grown and copied again and again.
    std::string text;
    text.reserve(2 + told * 512);
    json::Codec<std::vector<StashItem>>::write(text, *list);
    app.emit("stash-changed", std::move(text));
  }
  if (refresh_dock) {
    std::lock_guard lock(state.dock.mutex);
    if (state.dock.value) modules::native_dock::post_dock_refresh(*state.dock.value);
  }
  return told;
}

void drain_pending_writes(const AppState& state) {
  if (state.persister) state.persister->drain_on_exit();
}

}  // namespace quorvantel::state
