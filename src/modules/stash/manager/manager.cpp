/*
 * Changes the list or the undo slot under its lock, lets the lock go, then calls the listener with
 * a snapshot and its generation. Operations that move items between the list and the undo slot
 * hold the transition lock shared around the whole move, and inside it take the list's lock and
 * the slot's lock one after the other, never nested. Staging folders are deleted only when neither
 * place needs them: when an item is pushed out of the undo slot, replaced, or cleared. Callers
 * that load items or set the undo slot directly get no notification from here.
 */
#include "modules/stash/manager/manager.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "log/log.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::stash {
namespace {

namespace staging = augment::staging;
constexpr std::string_view kTarget = "quorvantel_lib::modules::stash::manager";

std::optional<std::string> folder_id(const StashItem& item) {
  return item.stagedPath ? staging::staging_id_of(*item.stagedPath) : std::nullopt;
}

// A template so that a const list gives a const iterator and a writable one a mutable iterator. It
// yields the first match, or end() when there is none.
template <class List>
auto find_id(List& list, std::string_view id) {
  return std::find_if(list.begin(), list.end(), [&](const StashItem& it) { return it.id == id; });
}

}  // namespace

std::uint64_t system_clock_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0; cast to unsigned, a negative count would become a huge time.
  return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

void remove_item_folder(const StashItem& item) {
  if (!item.stagedPath) return;
  const auto folder = staging::item_folder_of(*item.stagedPath);
  if (!folder) {
    log::warn(kTarget, "stash: not deleting {}: it is not a staging folder", *item.stagedPath);
    return;
  }
  (void)platform::remove_all(*folder);
}

void mark_listed(const StashItem& item) {
  if (!item.stagedPath) return;
  if (const auto folder = staging::item_folder_of(*item.stagedPath))
    (void)platform::set_modified(*folder, platform::file_time_now());
}

void rebase_legacy_items(std::vector<StashItem>& items, const std::filesystem::path& legacy_root,
                         const std::filesystem::path& new_root) {
  for (auto& item : items) {
    if (!item.stagedPath) continue;
    const auto staged = platform::path_from_utf8(*item.stagedPath);
    if (!staging::lies_within(staged, legacy_root)) continue;
    // With the roots /old and /new, /old/ab/x.txt becomes /new/ab/x.txt. Both sides are normalised
    // first, so dots in either path do not distort the relative part. When nothing exists at the
    // result, the item keeps its old path.
    const auto rebased = new_root / staged.lexically_normal().lexically_relative(legacy_root.lexically_normal());
    if (platform::metadata(rebased)) item.stagedPath = platform::path_to_display(rebased);
  }
}

// Clearing the source's owner leaves one object to release the reservation; otherwise both
// destructors would call unreserve.
StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), id_(std::move(other.id_)), path_(std::move(other.path_)) {}

// Ends the reservation only; the folder stays on disk. The item must be listed by then, or the
// orphan sweep may take its files.
StagingFolder::~StagingFolder() {
  if (owner_ != nullptr) owner_->unreserve(id_);
}

StashManager::StashManager(Clock clock) : clock_(std::move(clock)), items_(std::make_shared<ItemList>()) {}

bool StashManager::begin_put_back(std::string_view id) {
  std::lock_guard lock(reserved_mutex_);
  return putting_back_.emplace(id).second;
}

void StashManager::end_put_back(std::string_view id) {
  std::lock_guard lock(reserved_mutex_);
  if (const auto it = putting_back_.find(id); it != putting_back_.end()) putting_back_.erase(it);
}

void StashManager::reserve(const std::optional<std::string>& id) {
  if (!id) return;
  std::lock_guard lock(reserved_mutex_);
  reserved_.insert(*id);
}

void StashManager::unreserve(const std::optional<std::string>& id) {
  if (!id) return;
  std::lock_guard lock(reserved_mutex_);
  // Erases by iterator, which takes out one entry: an id reserved twice stays reserved until the
  // second release. Erasing by value would drop both.
  if (const auto it = reserved_.find(*id); it != reserved_.end()) reserved_.erase(it);
}

// The caller must hold items_mutex_ exclusively, which keeps new snapshots from being taken
// meanwhile. A copy replaces items_ when a snapshot shares the list, so iterators found before
// this call may belong to the old list.
ItemList& StashManager::writable() {
  if (items_.use_count() > 1) items_ = std::make_shared<ItemList>(*items_);
  return *items_;
}

void StashManager::append(StashItem item) {
  std::unique_lock lock(items_mutex_);
  writable().push_back(std::move(item));
}

void StashManager::set_change_listener(StashChangeListener listener, GenerationSource generation,
                                       AfterSaved after_saved) {
  std::unique_lock lock(listener_mutex_);
  listener_ = std::move(listener);
  generation_ = std::move(generation);
  after_saved_ = std::move(after_saved);
}

std::optional<std::uint64_t> StashManager::notify() {
  StashChangeListener listener;
  {
    std::shared_lock lock(listener_mutex_);
    // The pointer is copied so that the call below runs without the lock: a listener may then set
    // another one without blocking itself, and the function lives until the call returns.
    listener = listener_;
  }
  if (!listener || !*listener) return std::nullopt;
  const auto [list, generation] = snapshot_with_generation();
  (*listener)(*list, generation);
  return generation;
}

void StashManager::notify_then_remove(std::vector<StashItem> replaced) {
  const auto generation = notify();
  AfterSaved after_saved;
  {
    std::shared_lock lock(listener_mutex_);
    after_saved = after_saved_;
  }
  if (replaced.empty()) return;
  // Without a generation or a saver there is no later save to wait for.
  if (!generation || !after_saved) {
    for (const auto& old : replaced) remove_item_folder(old);
    return;
  }
  // The callback owns the items and does not capture the manager, so it may run long after this
  // call has returned.
  after_saved(*generation, [replaced = std::move(replaced)] {
    for (const auto& old : replaced) remove_item_folder(old);
  });
}

std::pair<Snapshot, std::uint64_t> StashManager::snapshot_with_generation() {
  GenerationSource source;
  {
    std::shared_lock lock(listener_mutex_);
    source = generation_;
  }
  // Readers of one list share it, so their order does not matter; a writer in between
  // waits for this lock, so every later list gets a later generation.
  std::shared_lock lock(items_mutex_);
  // The source runs under the list's lock, so it must not change the list. The manager's own
  // counter starts at 0, which makes 1 the first generation it gives.
  return {items_, source ? source() : own_generation_.fetch_add(1) + 1};
}

Snapshot StashManager::snapshot() const {
  std::shared_lock lock(items_mutex_);
  return items_;
}

std::optional<StashItem> StashManager::get(std::string_view id) const {
  std::shared_lock lock(items_mutex_);
  const auto it = find_id(*items_, id);
  if (it == items_->end()) return std::nullopt;
  return *it;
}

bool StashManager::is_converting(std::string_view id) const {
  std::shared_lock lock(converting_mutex_);
  return converting_.contains(id);
}

std::set<std::string, std::less<>> StashManager::converting_ids() const {
  std::shared_lock lock(converting_mutex_);
  return converting_;
}

std::size_t StashManager::converting_count() const {
  std::shared_lock lock(converting_mutex_);
  return converting_.size();
}

// Test and insertion happen under one exclusive lock, so of two threads marking the same id just
// one gets true.
bool StashManager::set_converting(std::string_view id, bool busy) {
  std::unique_lock lock(converting_mutex_);
  if (busy) return converting_.emplace(id).second;
  const auto it = converting_.find(id);
  if (it == converting_.end()) return false;
  converting_.erase(it);
  return true;
}

bool StashManager::has_undo() const {
  std::shared_lock lock(undo_mutex_);
  return undo_slot_.has_value();
}

// The two locks are taken in turn, so an item restored from the slot between them could be missed
// in both places. A caller that decides on deletion must hold the transition lock exclusively, as
// the orphan sweep does.
std::set<std::string> StashManager::referenced_staging_ids() const {
  std::set<std::string> ids;
  {
    std::shared_lock lock(items_mutex_);
    for (const auto& item : *items_)
      if (auto id = folder_id(item)) ids.insert(std::move(*id));
  }
  std::shared_lock lock(undo_mutex_);
  if (undo_slot_)
    if (auto id = folder_id(*undo_slot_)) ids.insert(std::move(*id));
  return ids;
}

bool StashManager::staging_id_in_use(std::string_view id) const {
  {
    // Released before the list's lock is taken, which keeps it a leaf lock.
    std::lock_guard lock(reserved_mutex_);
    if (reserved_.contains(id)) return true;
  }
  const auto refs = referenced_staging_ids();
  return refs.contains(std::string(id));
}

platform::FsResult<std::uint64_t> StashManager::sweep_orphan_folders(const std::function<bool(std::string_view)>& keep) {
  return staging::sweep_orphan_staging_dirs({}, [this, &keep](std::string_view id) {
    {
      // Held for one folder's decision at a time, so other operations can proceed between folders.
      // `keep` runs after its release and may therefore take its time or call the manager.
      std::unique_lock transitions(transition_mutex_);
      if (staging_id_in_use(id)) return true;
    }
    return keep && keep(id);
  });
}

std::expected<StagingFolder, std::string> StashManager::new_staging_folder() {
  const auto root = staging::staging_root();
  std::string id = util::new_uuid_v4();
  reserve(id);
  // Built before the directory is created: if creation fails, its destructor gives the reservation
  // back.
  StagingFolder folder(this, id, root / id);
  if (auto r = platform::create_dirs(folder.path()); !r) return std::unexpected(r.error().message);
  return folder;
}

void StashManager::load_items(std::vector<StashItem> items, bool drop_missing) {
  ItemList kept;
  for (auto& item : items) {
    // An item without a stagedPath counts as gone too. These file checks run before any lock is
    // taken, so slow storage does not stall readers.
    const bool gone = !item.stagedPath || !platform::metadata(platform::path_from_utf8(*item.stagedPath));
    if (gone && drop_missing) continue;
    if (gone) item.missing = true;
    item.selected = false;
    kept.push_back(std::move(item));
  }
  std::shared_lock transitions(transition_mutex_);
  std::unique_lock lock(items_mutex_);
  items_ = std::make_shared<ItemList>(std::move(kept));
}

// The item's folder survives in the undo slot, and the folder of the item that was in the slot
// goes. The transition lock spans both steps, so the orphan sweep cannot find the item in neither
// place.
bool StashManager::remove(std::string_view id) {
  {
    std::shared_lock transitions(transition_mutex_);
    StashItem item;
    {
      std::unique_lock lock(items_mutex_);
      auto& list = writable();
      const auto it = find_id(list, id);
      if (it == list.end()) return false;
      item = std::move(*it);
      list.erase(it);
    }
    set_undo_locked(std::move(item));
  }
  notify();
  return true;
}

bool StashManager::replace(std::string_view id, StashItem item) {
  std::optional<std::string> old_staged;
  std::optional<std::string> new_staged = item.stagedPath;
  {
    std::shared_lock transitions(transition_mutex_);
    std::unique_lock lock(items_mutex_);
    auto& list = writable();
    const auto it = find_id(list, id);
    if (it == list.end()) return false;
    old_staged = it->stagedPath;
    *it = item;
  }
  mark_listed(item);
  std::vector<StashItem> replaced;
  // Equal paths mean the result was written in place, so its folder must stay.
  if (old_staged && new_staged && *old_staged != *new_staged) {
    replaced.emplace_back();
    // Only stagedPath is filled in, as folder removal reads nothing else of the item.
    replaced.back().stagedPath = old_staged;
  }
  notify_then_remove(std::move(replaced));
  return true;
}

// Unknown and repeated ids are skipped, and the new item goes to the end even when no id matched.
// Replacing A and C in A, B, C gives B, new.
void StashManager::replace_many(std::span<const std::string> ids, StashItem item) {
  std::vector<StashItem> taken;
  {
    std::shared_lock transitions(transition_mutex_);
    std::unique_lock lock(items_mutex_);
    auto& list = writable();
    for (const auto& id : ids) {
      const auto it = find_id(list, id);
      if (it == list.end()) continue;
      taken.push_back(std::move(*it));
      list.erase(it);
    }
    list.push_back(item);
  }
  mark_listed(item);
  notify_then_remove(std::move(taken));
}

void StashManager::move_by(std::string_view id, std::int32_t delta) {
  {
    std::unique_lock lock(items_mutex_);
    // The position is worked out on the shared list, so a move that changes nothing makes no copy
    // and sends no notification.
    const auto& current = *items_;
    const auto it = find_id(current, id);
    const auto n = static_cast<std::int64_t>(current.size());
    if (it == current.end() || n == 1) return;
    const std::int64_t i = it - current.begin();
    // Clamped to the ends: in a list of five, index 1 moved by 10 lands on 4, and moved by -3 on
    // 0. The sum is done in 64 bits, so an extreme delta cannot overflow.
    const std::int64_t target = std::clamp<std::int64_t>(i + delta, 0, n - 1);
    if (target == i) return;
    auto& list = writable();
    StashItem moved = std::move(list[static_cast<std::size_t>(i)]);
    list.erase(list.begin() + i);
    // The target is the final index, counted after the erase: moving A by 2 in A, B, C, D leaves
    // B, C, D, and inserting at 2 gives B, C, A, D.
    list.insert(list.begin() + target, std::move(moved));
  }
  notify();
}

void StashManager::toggle_selected(std::string_view id) {
  {
    std::unique_lock lock(items_mutex_);
    if (find_id(*items_, id) == items_->end()) return;
    auto& list = writable();
    // Looked up again because writable() may have put a copy in place of the list searched above.
    auto it = find_id(list, id);
    it->selected = !it->selected;
  }
  notify();
}

void StashManager::set_all_selected(bool selected) {
  {
    std::unique_lock lock(items_mutex_);
    for (auto& item : writable()) item.selected = selected;
  }
  notify();
}

void StashManager::set_undo(StashItem item) {
  std::shared_lock transitions(transition_mutex_);
  set_undo_locked(std::move(item));
}

void StashManager::set_undo_locked(StashItem item) {
  std::optional<StashItem> displaced;
  {
    std::unique_lock lock(undo_mutex_);
    displaced = std::exchange(undo_slot_, std::move(item));
  }
  // The displaced item can no longer be restored, so its files go now, after the slot's lock is
  // released.
  if (displaced) remove_item_folder(*displaced);
}

// The item returns at the end of the list, not at its former position. The slot is emptied and the
// item appended under one transition lock, and a second call finds the slot empty.
std::optional<StashItem> StashManager::undo() {
  std::optional<StashItem> item;
  {
    std::shared_lock transitions(transition_mutex_);
    {
      std::unique_lock lock(undo_mutex_);
      item = std::exchange(undo_slot_, std::nullopt);
    }
    if (!item) return std::nullopt;
    append(*item);
  }
  mark_listed(*item);
  notify();
  return item;
}

// Only the last item can be undone: clearing A, B, C deletes the folders of A and B and puts C in
// the slot, pushing out what was there. Clearing an already empty list empties the slot as well,
// so a second clear deletes C for good.
void StashManager::clear() {
  {
    std::shared_lock transitions(transition_mutex_);
    std::vector<StashItem> discarded;
    std::optional<StashItem> last;
    {
      std::unique_lock lock(items_mutex_);
      // If a snapshot shares the list, writable() copies it first, so the move empties the copy
      // and the snapshot's holder keeps its items.
      discarded = std::move(writable());
      items_ = std::make_shared<ItemList>();
      if (!discarded.empty()) {
        last = std::move(discarded.back());
        discarded.pop_back();
      }
    }
    // Folders go after the list's lock is released: removal of big trees must not stall readers.
    for (const auto& item : discarded) remove_item_folder(item);
    if (last) {
      set_undo_locked(std::move(*last));
    } else {
      std::optional<StashItem> dropped;
      {
        std::unique_lock lock(undo_mutex_);
        dropped = std::exchange(undo_slot_, std::nullopt);
      }
      if (dropped) remove_item_folder(*dropped);
    }
  }
  notify();
}

}  // namespace quorvantel::modules::stash
