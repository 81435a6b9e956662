/*
 * Serves item pictures from memory and has the absent ones made. A data URL is decoded in the
 * calling thread; a staged file goes to a detached worker while the request returns nothing, and
 * once the result is stored the notifier tells the owner to ask again. request() takes a file
 * through its gates in order: cached picture, recent failure, job already running, free worker
 * place. mutex_ guards the picture, failure and in-flight tables: lookups share it, changes take
 * it exclusively, and decoding runs with it released.
 */
#include "modules/native_dock/thumbnails/thumbnail_cache.hpp"

#include <algorithm>
#include <utility>
#include <exception>
#include <mutex>
#include <vector>

#include "log/log.hpp"
#include "platform/thread.hpp"

namespace quorvantel::modules::native_dock::thumbnails {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::modules::native_dock::thumbnails";

// One count for the whole process, shared by all caches and both kinds of job.
std::atomic<unsigned> g_running_workers{0};

// One of the process's worker places, handed back when its job ends however it ends.
class WorkerUnit {
 public:
  static std::optional<WorkerUnit> reserve() {
    // Adding first and testing the old value keeps two threads from both taking the last place. A
    // refused caller undoes its add, so the count can briefly read above the limit.
    if (g_running_workers.fetch_add(1) >= kMaxWorkers) {
      g_running_workers.fetch_sub(1);
      return std::nullopt;
    }
    return WorkerUnit();
  }
  // The source gives up its claim, so a place that is moved along is released once.
  WorkerUnit(WorkerUnit&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  WorkerUnit& operator=(WorkerUnit&&) = delete;
  ~WorkerUnit() {
    if (held_) g_running_workers.fetch_sub(1);
  }

 private:
  WorkerUnit() = default;
  bool held_ = true;
};

// The key is part of the test, so a rewritten file is tried again at once instead of waiting out
// kRetryAfter.
bool young(const ThumbnailCache::UnavailableMark& mark, const std::string& key, Clock::time_point now) {
  return mark.file_key == key &&
         std::chrono::duration_cast<std::chrono::milliseconds>(now - mark.marked_at) < kRetryAfter;
}

}  // namespace

// Drops the entries with the lowest stamps. The caller must hold the exclusive lock, since entries
// are erased and the stamps must not move between the two passes. With stamps 5, 1, 3, 4 and floor
// 2, owed is 2, the second lowest stamp is 3, and so 1 and 3 go.
template <class Table>
void evict_least_used(Table& table, std::size_t floor) {
  if (table.size() <= floor) return;
  std::size_t owed = table.size() - floor;
  std::vector<std::uint64_t> stamps;
  stamps.reserve(table.size());
  for (const auto& [id, entry] : table) stamps.push_back(entry.last_used.load());
  const auto kth = stamps.begin() + static_cast<std::ptrdiff_t>(owed - 1);
  std::nth_element(stamps.begin(), kth, stamps.end());
  const std::uint64_t mark = *kth;
  for (auto it = table.begin(); it != table.end();) {
    const std::uint64_t s = it->second.last_used.load();
    // Entries equal to the mark go only while some are still owed; the inner test keeps the
    // unsigned counter from wrapping below 0.
    if (s < mark || (s == mark && owed > 0)) {
      if (owed > 0) --owed;
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

// The template's body is in this source file, so other files can link only against the table types
// instantiated here. FileThumb serves both highres and native pictures.
template void evict_least_used(std::unordered_map<std::string, ThumbnailCache::DataUrlThumb>&, std::size_t);
template void evict_least_used(std::unordered_map<std::string, ThumbnailCache::FileThumb>&, std::size_t);

unsigned running_thumbnail_workers() { return g_running_workers.load(); }

ThumbnailDeps ThumbnailDeps::real() {
  ThumbnailDeps d;
  d.now = [] { return Clock::now(); };
  // Without the namespace the name would find the struct's own member of the same name.
  d.decode_data_url = [](std::string_view url) { return thumbnails::decode_data_url(url); };
  d.decode_highres = [](std::string_view path) { return thumbnails::decode_highres(path); };
  d.native_preview = [](std::string_view path, std::uint32_t size) { return shell_preview::generate(path, size); };
  d.file_key = [](std::string_view path) { return file_cache_key(path); };
  return d;
}

std::shared_ptr<ThumbnailCache> ThumbnailCache::create(ThumbnailDeps deps) {
  // request() calls shared_from_this, which throws unless a shared_ptr already owns the cache.
  return std::shared_ptr<ThumbnailCache>(new ThumbnailCache(std::move(deps)));
}

void ThumbnailCache::set_notifier(std::function<void()> notifier) {
  auto next = notifier ? std::make_shared<const std::function<void()>>(std::move(notifier)) : nullptr;
  std::unique_lock lock(notifier_mutex_);
  // next was declared before the lock, so the old notifier it now holds is destroyed after the
  // mutex is released.
  notifier_.swap(next);
}

void ThumbnailCache::fire_notifier() {
  std::shared_ptr<const std::function<void()>> n;
  {
    std::shared_lock lock(notifier_mutex_);
    // Only the pointer is copied under the lock. The callback runs without it and may replace the
    // notifier itself, and one just replaced may still be called once.
    n = notifier_;
  }
  if (n && *n) (*n)();
}

void ThumbnailCache::forget_data_url(std::string_view id) {
  std::unique_lock lock(mutex_);
  if (auto it = data_url_thumbs_.find(std::string(id)); it != data_url_thumbs_.end()) data_url_thumbs_.erase(it);
  if (auto it = data_url_failed_.find(std::string(id)); it != data_url_failed_.end()) data_url_failed_.erase(it);
}

std::optional<PixmapRef> ThumbnailCache::from_data_url(std::string_view id, std::string_view preview) {
  if (preview.empty()) {
    forget_data_url(id);
    return std::nullopt;
  }
  const DataUrlKey key = data_url_key(preview);
  const std::string sid(id);
  {
    std::shared_lock lock(mutex_);
    if (auto it = data_url_thumbs_.find(sid); it != data_url_thumbs_.end() && it->second.key == key) {
      // Several readers may write this at once under the shared lock, which is why last_used is
      // atomic.
      it->second.last_used.store(stamp());
      return it->second.pixmap;
    }
    // A failure holds for this very preview with no time limit, unlike the marks for files; a
    // changed preview has another key and is decoded.
    if (auto it = data_url_failed_.find(sid); it != data_url_failed_.end() && it->second == key) return std::nullopt;
  }
  // No lock is held here, so a slow decode does not block other threads' lookups.
  std::optional<PixmapRef> pixmap = deps_.decode_data_url(preview);
  const std::uint64_t s = stamp();
  std::unique_lock lock(mutex_);
  if (!pixmap) {
    data_url_failed_[sid] = key;
    return std::nullopt;
  }
  data_url_failed_.erase(sid);
  data_url_thumbs_.erase(sid);
  auto& entry = data_url_thumbs_[sid];
  entry.pixmap = *pixmap;
  entry.key = key;
  entry.last_used.store(s);
  if (data_url_thumbs_.size() > kDataUrlBudget) evict_least_used(data_url_thumbs_, kDataUrlFloor);
  return pixmap;
}

std::optional<PixmapRef> ThumbnailCache::request_highres(std::string_view id, std::string_view staged_path) {
  return request(Kind::highres, id, staged_path);
}

std::optional<PixmapRef> ThumbnailCache::request_native_preview(std::string_view id, std::string_view staged_path) {
  {
    // Checked before request() so that the file's metadata is not read again while a worker is
    // busy with this id.
    std::shared_lock lock(mutex_);
    if (native_in_flight_.contains(std::string(id))) return std::nullopt;
  }
  return request(Kind::native, id, staged_path);
}

std::optional<PixmapRef> ThumbnailCache::request(Kind kind, std::string_view id, std::string_view staged_path) {
  // Read before decoding and stored with the result. If the file changes meanwhile, the next
  // request finds a different key and starts over.
  const auto key = deps_.file_key(staged_path);
  if (!key) return std::nullopt;
  const Clock::time_point now = deps_.now();
  const std::string sid(id);
  {
    std::shared_lock lock(mutex_);
    auto& table = thumbs(kind);
    if (auto it = table.find(sid); it != table.end() && it->second.file_key == *key) {
      it->second.last_used.store(stamp());
      return it->second.pixmap;
    }
    auto& m = marks(kind);
    if (auto it = m.find(sid); it != m.end() && young(it->second, *key, now)) return std::nullopt;
  }
  {
    std::unique_lock lock(mutex_);
    auto& m = marks(kind);
    // Checked again because another thread may have set or cleared the mark between the two locks.
    // A mark that is too old or for another key is removed here.
    if (auto it = m.find(sid); it != m.end()) {
      if (young(it->second, *key, now)) return std::nullopt;
      m.erase(it);
    }
    // The insertion is also the claim: of two threads arriving together, only one gets true and
    // goes on.
    if (!in_flight(kind).insert(sid).second) return std::nullopt;
  }
  auto unit = WorkerUnit::reserve();
  if (!unit) {
    std::unique_lock lock(mutex_);
    // Without this the id would count as running for good. No failure mark is set, so the next
    // request may try again.
    in_flight(kind).erase(sid);
    return std::nullopt;
  }
  // self keeps the cache alive while the detached worker runs. The shared_ptr around unit makes
  // the job copyable, and the place is returned when the last copy dies.
  auto self = shared_from_this();
  auto job = [self, kind, sid, path = std::string(staged_path), k = *key,
              unit = std::make_shared<WorkerUnit>(std::move(*unit))] { self->run_worker(kind, sid, path, k); };
  auto thread = platform::try_spawn_detached(
      kind == Kind::highres ? "quorvantel-highres-decode" : "quorvantel-native-preview", std::move(job));
  if (!thread) {
    std::unique_lock lock(mutex_);
    in_flight(kind).erase(sid);
  }
  return std::nullopt;
}

void ThumbnailCache::run_worker(Kind kind, const std::string& id, const std::string& path, const std::string& key) {
  std::optional<PixmapRef> pixmap;
  if (kind == Kind::highres) {
    // An exception leaving this function would skip the in-flight cleanup below and block the id.
    try {
      pixmap = deps_.decode_highres(path);
    } catch (...) {
      pixmap.reset();
    }
  } else {
    log::debug(kTarget, "native_preview worker: started id={} staged={}", id, path);
    std::optional<shell_preview::ShellPreviewImage> image;
    try {
      image = deps_.native_preview(path, kHighresBound);
    } catch (...) {
      log::warn(kTarget,
                "native_preview worker: shell_preview::generate panicked for id={} staged={}; treating as no-preview",
                id, path);
      image.reset();
    }
    if (image) {
      pixmap = native_to_pixmap(*image);
      // The two numbers tell the causes apart: if they differ the byte length was wrong, if they
      // match the pixmap could not be created.
      if (!pixmap)
        log::warn(kTarget, "native_preview worker: native_to_pixmap failed for id={} (rgba.len={} expected={})", id,
                  image->rgba.size(), std::uint64_t{image->width} * image->height * 4);
    }
  }
  const std::uint64_t s = stamp();
  const Clock::time_point now = deps_.now();
  {
    // This scope ends before the notifier is called, so the callback can make new requests without
    // deadlock.
    std::unique_lock lock(mutex_);
    // Cleared under the same lock that stores the picture or the mark, so no request sees the id
    // as neither running nor answered.
    in_flight(kind).erase(id);
    auto& table = thumbs(kind);
    if (pixmap) {
      table.erase(id);
      auto& entry = table[id];
      entry.file_key = key;
      entry.pixmap = *pixmap;
      entry.last_used.store(s);
      marks(kind).erase(id);
      if (table.size() > kFileBudget) evict_least_used(table, kFileFloor);
      if (kind == Kind::native)
        log::info(kTarget, "native_preview worker: cached id={} {}x{}", id, (*pixmap)->width(), (*pixmap)->height());
    } else {
      marks(kind)[id] = UnavailableMark{key, now};
      if (kind == Kind::highres)
        log::debug(kTarget, "highres_decode worker: failed for id={} (decode returned None); marking unavailable", id);
      else
        log::warn(kTarget, "native_preview worker: marked unavailable id={} (preview generation returned None)", id);
    }
  }
  // A failed decode does not wake the dock; a native preview wakes it either way.
  if (pixmap || kind == Kind::native) fire_notifier();
}

void ThumbnailCache::prune(std::span<const std::string> current_ids) {
  // Built before locking, to keep the exclusive lock short. The in-flight sets are not swept,
  // because the running workers remove their own ids.
  const std::unordered_set<std::string> keep(current_ids.begin(), current_ids.end());
  auto sweep = [&](auto& table) { std::erase_if(table, [&](const auto& e) { return !keep.contains(e.first); }); };
  std::unique_lock lock(mutex_);
  sweep(data_url_thumbs_);
  sweep(data_url_failed_);
  sweep(highres_thumbs_);
  sweep(native_thumbs_);
  sweep(native_unavailable_);
  sweep(highres_failed_);
}

ThumbnailCache::Sizes ThumbnailCache::sizes() const {
  // One lock over all eight reads makes the counts a single consistent snapshot.
  std::shared_lock lock(mutex_);
  return {data_url_thumbs_.size(),   data_url_failed_.size(),  highres_thumbs_.size(),    highres_in_flight_.size(),
          highres_failed_.size(),    native_thumbs_.size(),    native_in_flight_.size(), native_unavailable_.size()};
}

}  // namespace quorvantel::modules::native_dock::thumbnails
