// Putting items back where they came from, on release and on expiry. An item stays listed
// (and so in the saved manifest) while its files go back, and leaves only once the origin
// holds them; a restore that fails keeps the item and its staged copy whole.

#include <algorithm>
#include <fstream>

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::stash {
namespace {

namespace fs = std::filesystem;
namespace staging = augment::staging;
using platform::EntryKind;

template <class List>
auto find_id(List& list, std::string_view id) {
  return std::find_if(list.begin(), list.end(), [&](const StashItem& it) { return it.id == id; });
}

bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  for (;;) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
    if (fa.gcount() == 0 || (!fa && !fb)) return fa.eof() && fb.eof();
  }
}

// Whether `origin` already holds what `staged` holds: the same regular files, byte for byte,
// below the same names. Only regular files are ever opened; a link counts as held when a
// link is there, a FIFO or device (which holds no data) always.
bool holds_copy_of(const fs::path& origin, const fs::path& staged) {
  const auto s = platform::link_metadata(staged);
  if (!s) return false;
  if (s->is_link) {
    const auto o = platform::link_metadata(origin);
    return o && o->is_link;
  }
  if (s->kind == EntryKind::other) return true;
  const auto o = platform::metadata(origin);  // the user's own link to the file counts
  if (!o) return false;
  if (s->kind == EntryKind::file) return o->kind == EntryKind::file && o->size == s->size && same_bytes(staged, origin);
  if (o->kind != EntryKind::directory) return false;
  const auto entries = platform::list_dir(staged);
  if (!entries) return false;
  return std::ranges::all_of(*entries, [&](const platform::DirEntry& e) {
    return holds_copy_of(origin / e.path.filename(), e.path);
  });
}

platform::FsError occupied(const fs::path& origin) {
  return {platform::FsErrorKind::exists, "cannot put back " + platform::path_to_display(origin) +
                                             ": something else is there; the stashed copy is kept"};
}

// A folder is copied beside the origin under a temporary name and moved into place with one
// rename, so the origin never holds half of it.
platform::FsResult<> restore_folder(const fs::path& staged, const fs::path& origin) {
  const fs::path parent = origin.parent_path();
  if (!parent.empty()) {
    if (auto r = platform::create_dirs(parent); !r) return r;
  }
  const fs::path temp = parent / platform::path_from_utf8("." + platform::path_to_display(origin.filename()) +
                                                         ".restoring-" + util::new_uuid_v4().substr(0, 8));
  if (auto r = platform::create_dir_exclusive(temp); !r) return r;
  auto r = staging::copy_dir_recursive(staged, temp);
  if (r) r = platform::rename_exclusive(temp, origin);
  if (!r) (void)platform::remove_all(temp);
  return r;
}

platform::FsResult<> restore(const fs::path& staged, const fs::path& origin) {
  const auto meta = platform::link_metadata(staged);
  if (!meta) return std::unexpected(meta.error());
  if (meta->is_link) return platform::copy_link(staged, origin);
  if (meta->is_plain_dir()) return restore_folder(staged, origin);
  // A file needs its folder to exist; copy_file_exclusive refuses anything but a regular file.
  return platform::copy_file_exclusive(staged, origin);
}

}  // namespace

std::optional<std::expected<std::string, std::string>> put_back_to_origin(const StashItem& item) {
  if (!item.path || !item.stagedPath) return std::nullopt;
  const fs::path origin = platform::path_from_utf8(*item.path);
  // A duplicate's origin is another staged copy: nothing of the user's to restore.
  if (staging::lies_within(origin, staging::staging_root())) return std::nullopt;
  const fs::path staged = platform::path_from_utf8(*item.stagedPath);
  // Anything there, a dangling link included, or anything we cannot inspect, is occupied:
  // fine when it is the same files (a copied item, or one put back before), else the
  // staged copy may be the only one left.
  const auto settled = [&]() -> std::optional<std::expected<std::string, std::string>> {
    if (holds_copy_of(origin, staged)) return std::nullopt;
    return std::unexpected(occupied(origin).message);
  };
  if (const auto there = platform::link_metadata(origin); there || there.error().kind != platform::FsErrorKind::not_found) {
    return settled();
  }
  if (const auto copied = restore(staged, origin); !copied) {
    // Someone else took the path meanwhile.
    if (copied.error().kind == platform::FsErrorKind::exists && platform::link_metadata(origin)) return settled();
    return std::unexpected(copied.error().message);
  }
  return *item.path;
}

ReleaseOutcome StashManager::release(std::string_view id) {
  StashItem item;
  {
    std::shared_lock lock(items_mutex_);
    const auto it = find_id(*items_, id);
    // An item another release or the sweeper is putting back belongs to that one.
    if (it == items_->end() || !begin_put_back(it->id)) return NotFound{};
    item = *it;
  }
  const auto restored = put_back_to_origin(item);
  if (restored && !restored->has_value()) {
    end_put_back(item.id);
    return RestoreFailed{item.name, restored->error()};
  }
  const ReleaseOutcome outcome =
      restored ? ReleaseOutcome{Released{item.name, **restored}} : ReleaseOutcome{RemovedOnly{item.name}};
  bool taken = false;
  {
    std::shared_lock transitions(transition_mutex_);
    {
      std::unique_lock lock(items_mutex_);
      auto& list = writable();
      if (const auto it = find_id(list, item.id); it != list.end()) {
        item = std::move(*it);
        list.erase(it);
        taken = true;
      }
    }
    if (taken) set_undo_locked(std::move(item));
  }
  end_put_back(id);
  notify();
  return outcome;
}

SweepCounts StashManager::sweep_expired(std::uint64_t ttl_seconds, std::vector<StashItem>* unrestored) {
  SweepCounts counts;
  if (ttl_seconds == 0) return counts;
  const std::uint64_t now = clock_();
  std::vector<StashItem> due;
  {
    std::shared_lock lock(items_mutex_);
    for (const auto& item : *items_) {
      if (item.stagedAt == 0) continue;
      const std::uint64_t age = now > item.stagedAt ? now - item.stagedAt : 0;
      if (age > ttl_seconds && begin_put_back(item.id)) due.push_back(item);
    }
  }
  if (due.empty()) return counts;
  counts.expired = due.size();

  std::set<std::string, std::less<>> done;
  for (const auto& item : due) {
    const auto restored = put_back_to_origin(item);
    if (restored && !restored->has_value()) {
      ++counts.failed;
      // The staged copy may be the only one left (a moved item): it stays listed for the next sweep.
      if (platform::metadata(platform::path_from_utf8(*item.stagedPath))) {
        if (unrestored) unrestored->push_back(item);
        continue;
      }
    } else if (restored) {
      ++counts.restored;
    }
    done.insert(item.id);
  }
  std::vector<StashItem> gone;
  {
    std::shared_lock transitions(transition_mutex_);
    std::unique_lock lock(items_mutex_);
    auto& list = writable();
    ItemList rest;
    for (auto& item : list) (done.contains(item.id) ? gone : rest).push_back(std::move(item));
    list = std::move(rest);
  }
  for (const auto& item : gone) remove_item_folder(item);
  for (const auto& item : due) end_put_back(item.id);
  notify();
  return counts;
}

}  // namespace quorvantel::modules::stash
