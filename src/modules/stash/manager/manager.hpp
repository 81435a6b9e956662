#pragma once
// The one in-memory stash: an ordered, copy-on-write list of items, a one-item undo slot,
// the ids being converted, and one change listener that is called with the new list after
// every change, once the manager's locks are released. Each call carries a generation taken
// under the list's lock with the copy, so a later generation never goes with an older list
// (listeners on several threads may run out of order; the generation tells which is newer). The manager deletes an item's
// staging folder when the item leaves for good; it never emits events itself.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/stash/manager/release_outcome.hpp"
#include "platform/fs.hpp"
#include "platform/shared_mutex.hpp"
#include "preferences/enums.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::stash {

using state::StashItem;
using ItemList = std::vector<StashItem>;
using Snapshot = std::shared_ptr<const ItemList>;
using StashChangeListener =
    std::shared_ptr<const std::function<void(std::span<const StashItem>, std::uint64_t generation)>>;
// Hands out increasing generations (the persister's next_generation); called under the list's lock.
using GenerationSource = std::function<std::uint64_t()>;
// Runs `then` once the list of `generation` (or a later one) is saved; the persister's after_write.
using AfterSaved = std::function<void(std::uint64_t generation, std::function<void()> then)>;
// Whole seconds since 1970-01-01 UTC.
using Clock = std::function<std::uint64_t()>;

std::uint64_t system_clock_seconds();

class StashManager;

// A fresh per-item folder under the staging root, reserved in the manager from before it is
// created until this object ends, so the orphan sweep never takes it from work in flight.
class StagingFolder {
 public:
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder();
  const std::string& id() const { return id_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class StashManager;
  StagingFolder(StashManager* owner, std::string id, std::filesystem::path path)
      : owner_(owner), id_(std::move(id)), path_(std::move(path)) {}
  StashManager* owner_;
  std::string id_;
  std::filesystem::path path_;
};

class StashManager {
 public:
  explicit StashManager(Clock clock = system_clock_seconds);
  StashManager(const StashManager&) = delete;
  StashManager& operator=(const StashManager&) = delete;

  // `generation` empty: the manager's own counter. `after_saved` empty: nothing is saved, so the
  // folders of replaced items go at once.
  void set_change_listener(StashChangeListener listener, GenerationSource generation = {},
                           AfterSaved after_saved = {});
  // Calls the listener; the generation it was given, none without a listener.
  std::optional<std::uint64_t> notify();

  Snapshot snapshot() const;
  // The current list with a generation taken together with it, as notify takes them: a writer
  // that builds the saved list late still knows which changes it holds.
  std::pair<Snapshot, std::uint64_t> snapshot_with_generation();
  std::optional<StashItem> get(std::string_view id) const;
  bool is_converting(std::string_view id) const;
  // A copy of the converting set, and its size, each under its read lock.
  std::set<std::string, std::less<>> converting_ids() const;
  std::size_t converting_count() const;
  // Puts the id into the converting set or takes it out; false when the set already was so
  // (an id that is in already: another operation holds it).
  bool set_converting(std::string_view id, bool busy);
  bool has_undo() const;
  std::set<std::string> referenced_staging_ids() const;

  void load_items(std::vector<StashItem> items, bool drop_missing);

  // Stages a file or folder as a new item at the end. In move mode the source is removed
  // once its staged copy is complete and present; a failure to remove it is the second
  // member (the item is stashed either way).
  struct Added {
    StashItem item;
    std::optional<std::string> source_removal_error;
  };
  std::expected<Added, std::string> add_path(std::string_view source,
                                             preferences::DragInMode mode = preferences::DragInMode::copy);
  std::expected<StashItem, std::string> add_text(std::string_view text);

  bool remove(std::string_view id);
  // The item with the id takes the new item's value in its place; false when no item has the
  // id (the new item is dropped and nothing changes).
  bool replace(std::string_view id, StashItem item);
  void replace_many(std::span<const std::string> ids, StashItem item);
  ReleaseOutcome release(std::string_view id);
  void move_by(std::string_view id, std::int32_t delta);
  void toggle_selected(std::string_view id);
  void set_all_selected(bool selected);
  void set_undo(StashItem item);
  std::optional<StashItem> undo();
  void clear();
  // Expires what is older than the time-to-live; `unrestored` (when given) gets the items whose
  // put back failed and that stay listed with their staged copies.
  SweepCounts sweep_expired(std::uint64_t ttl_seconds, std::vector<StashItem>* unrestored = nullptr);

  // A new reserved per-item folder (created) for a job's output.
  std::expected<StagingFolder, std::string> new_staging_folder();
  // The orphan sweep of the staging root, sparing every folder an item, the undo slot or
  // work in flight refers to at the moment of its removal, and every other one `keep` names.
  platform::FsResult<std::uint64_t> sweep_orphan_folders(const std::function<bool(std::string_view id)>& keep = {});

 private:
  friend class StagingFolder;

  // Marks an item id as being put back (by a release or the sweeper); false when it already is.
  bool begin_put_back(std::string_view id);
  void end_put_back(std::string_view id);
  void reserve(const std::optional<std::string>& id);
  void unreserve(const std::optional<std::string>& id);
  bool staging_id_in_use(std::string_view id) const;
  // Notifies, then removes the folders of items that were replaced once the list without them
  // is saved: until then the saved manifest still names them, and a crash in between would
  // leave it naming deleted folders while their replacements pass for orphans.
  void notify_then_remove(std::vector<StashItem> replaced);
  // set_undo for callers that already hold the transition lock.
  void set_undo_locked(StashItem item);
  // The list for writing, copied first when a snapshot of it is still held.
  ItemList& writable();
  void append(StashItem item);

  Clock clock_;
  mutable platform::SharedMutex items_mutex_;
  std::shared_ptr<ItemList> items_;
  mutable platform::SharedMutex undo_mutex_;
  std::optional<StashItem> undo_slot_;
  mutable platform::SharedMutex converting_mutex_;
  std::set<std::string, std::less<>> converting_;
  mutable platform::SharedMutex listener_mutex_;
  StashChangeListener listener_;
  GenerationSource generation_;
  AfterSaved after_saved_;
  std::atomic<std::uint64_t> own_generation_{0};
  // Folder ids reserved by work in flight. A leaf lock: nothing is taken while it is held.
  mutable std::mutex reserved_mutex_;
  std::multiset<std::string, std::less<>> reserved_;
  // Items being put back: they stay listed (and in the saved manifest) until their files are
  // safe at the origin; guarded by reserved_mutex_.
  std::set<std::string, std::less<>> putting_back_;
  // Held shared by every operation that moves an item between the list, the undo slot and
  // the reservations; held exclusively by the orphan sweep while it decides on a folder, so
  // it never sees an item in between two places.
  mutable platform::SharedMutex transition_mutex_;
};

// Why add_path refuses a path before copying anything, as a sentence for the user: a whole
// drive, a folder holding the staging folder, a move out of the staging folder, or something
// that is no file or folder (a FIFO, socket or device). None when it is not refused.
std::optional<std::string> stash_refusal(std::string_view source, preferences::DragInMode mode);

// Dates an item's staging folder now, once the item is listed: a folder younger than the saved
// manifest may belong to an item the manifest does not list yet, so no start-up sweep takes it.
void mark_listed(const StashItem& item);

// Deletes the staging folder of an item: only a UUID-named folder directly under the staging
// root; any other stagedPath (a stale or hand-edited manifest) deletes nothing and is logged.
void remove_item_folder(const StashItem& item);

// Items whose stagedPath lies in `legacy_root` are pointed into `new_root` when the staged
// copy is there now (after the legacy migration moved it).
void rebase_legacy_items(std::vector<StashItem>& items, const std::filesystem::path& legacy_root,
                         const std::filesystem::path& new_root);

// Copies an item's staged copy back to its source path when nothing is there; none when
// there is nothing to restore (no source path, or the origin already holds the same files),
// else the restored path or the error text. A folder appears at the origin whole or not at
// all; an origin holding something else is an error, so the staged copy is kept.
std::optional<std::expected<std::string, std::string>> put_back_to_origin(const StashItem& item);

}  // namespace quorvantel::modules::stash
