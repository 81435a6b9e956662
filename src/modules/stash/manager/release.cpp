// Putting items back where they came from, on release and on expiry.

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/manager/manager.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::stash {
namespace {

namespace fs = std::filesystem;
namespace staging = augment::staging;

std::optional<std::string> folder_id(const StashItem& item) {
  return item.stagedPath ? staging::staging_id_of(*item.stagedPath) : std::nullopt;
}

// Copies a staged folder to a path nothing occupies; the top folder is created exclusively.
platform::FsResult<> restore_folder(const fs::path& staged, const fs::path& origin) {
  if (origin.has_parent_path()) {
    if (auto r = platform::create_dirs(origin.parent_path()); !r) return r;
  }
  if (auto r = platform::create_dir_exclusive(origin); !r) return r;
  return staging::copy_dir_recursive(staged, origin);
}

}  // namespace

std::optional<std::expected<std::string, std::string>> put_back_to_origin(const StashItem& item) {
  if (!item.path || !item.stagedPath) return std::nullopt;
  const fs::path origin = platform::path_from_utf8(*item.path);
  // A duplicate's origin is another staged copy: nothing of the user's to restore.
  if (staging::lies_within(origin, staging::staging_root())) return std::nullopt;
  // Anything there, a dangling link included, or anything we cannot inspect, is occupied.
  if (const auto there = platform::link_metadata(origin); there || there.error().kind != platform::FsErrorKind::not_found) {
    return std::nullopt;
  }
  const fs::path staged = platform::path_from_utf8(*item.stagedPath);
  const auto copied = item.kind == state::StashItemKind::folder ? restore_folder(staged, origin)
                                                                : platform::copy_file_exclusive(staged, origin);
  if (!copied) {
    // Someone else won the race for the path: not ours to report as a failure.
    if (copied.error().kind == platform::FsErrorKind::exists) return std::nullopt;
    return std::unexpected(copied.error().message);
  }
  return *item.path;
}

ReleaseOutcome StashManager::release(std::string_view id) {
  StashItem item;
  {
    std::shared_lock transitions(transition_mutex_);
    std::unique_lock lock(items_mutex_);
    auto& list = writable();
    const auto it = std::find_if(list.begin(), list.end(), [&](const StashItem& i) { return i.id == id; });
    if (it == list.end()) return NotFound{};
    item = std::move(*it);
    list.erase(it);
    reserve(folder_id(item));
  }
  const auto restored = put_back_to_origin(item);
  ReleaseOutcome outcome = !restored            ? ReleaseOutcome{RemovedOnly{item.name}}
                           : restored->has_value() ? ReleaseOutcome{Released{item.name, **restored}}
                                                   : ReleaseOutcome{RestoreFailed{item.name, restored->error()}};
  {
    std::shared_lock transitions(transition_mutex_);
    const auto reserved = folder_id(item);
    set_undo_locked(std::move(item));
    unreserve(reserved);
  }
  notify();
  return outcome;
}

SweepCounts StashManager::sweep_expired(std::uint64_t ttl_seconds) {
  SweepCounts counts;
  if (ttl_seconds == 0) return counts;
  const std::uint64_t now = clock_();
  struct Expired {
    std::size_t index;
    StashItem item;
  };
  std::vector<Expired> expired;
  {
    std::shared_lock transitions(transition_mutex_);
    std::unique_lock lock(items_mutex_);
    const auto& current = *items_;
    std::vector<std::string> ids;
    for (const auto& item : current) {
      if (item.stagedAt == 0) continue;
      const std::uint64_t age = now > item.stagedAt ? now - item.stagedAt : 0;
      if (age > ttl_seconds) ids.push_back(item.id);
    }
    if (ids.empty()) return counts;
    auto& list = writable();
    ItemList rest;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (std::find(ids.begin(), ids.end(), list[i].id) != ids.end()) {
        reserve(folder_id(list[i]));
        expired.push_back({i, std::move(list[i])});
      } else {
        rest.push_back(std::move(list[i]));
      }
    }
    list = std::move(rest);
  }
  counts.expired = expired.size();

  std::vector<Expired> kept;
  for (auto& e : expired) {
    const auto restored = put_back_to_origin(e.item);
    if (restored && !restored->has_value()) {
      ++counts.failed;
      // The staged copy may be the only one left (a moved item): keep it for the next sweep.
      if (platform::metadata(platform::path_from_utf8(*e.item.stagedPath))) {
        kept.push_back(std::move(e));
        continue;
      }
    } else if (restored) {
      ++counts.restored;
    }
    remove_item_folder(e.item);
    unreserve(folder_id(e.item));
  }
  if (!kept.empty()) {
    std::shared_lock transitions(transition_mutex_);
    {
      std::unique_lock lock(items_mutex_);
      auto& list = writable();
      for (auto& e : kept) {  // back near where they stood, in their former order
        const std::size_t at = std::min(e.index, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), e.item);
      }
    }
    for (const auto& e : kept) unreserve(folder_id(e.item));
  }
  notify();
  return counts;
}

}  // namespace quorvantel::modules::stash
