#pragma once
// The dock's picture cache: item previews decoded from their data URLs on the dock thread,
// and larger pictures of staged files made by short-lived worker threads (a decode of the
// image file, or the system's preview), at most two workers in the process at a time. A
// finished worker wakes the dock through the notifier; failures are remembered so a source
// that cannot be pictured costs one attempt a minute while it is unchanged.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/native_dock/render/thumbnail_source.hpp"
#include "modules/native_dock/thumbnails/decoders.hpp"
#include "platform/shared_mutex.hpp"

namespace quorvantel::modules::native_dock::thumbnails {

using Clock = std::chrono::steady_clock;

// What the cache calls; tests replace the clock and the expensive parts.
struct ThumbnailDeps {
  std::function<Clock::time_point()> now;
  std::function<std::optional<PixmapRef>(std::string_view url)> decode_data_url;
  std::function<std::optional<PixmapRef>(std::string_view path)> decode_highres;
  std::function<std::optional<shell_preview::ShellPreviewImage>(std::string_view path, std::uint32_t size)> native_preview;
  std::function<std::optional<std::string>(std::string_view path)> file_key;

  static ThumbnailDeps real();
};

inline constexpr std::size_t kDataUrlBudget = 64, kDataUrlFloor = 48;
inline constexpr std::size_t kFileBudget = 24, kFileFloor = 18;
inline constexpr unsigned kMaxWorkers = 2;
inline constexpr std::chrono::seconds kRetryAfter{60};

// Workers alive in the process, of both kinds.
unsigned running_thumbnail_workers();

class ThumbnailCache final : public render::ThumbnailSource, public std::enable_shared_from_this<ThumbnailCache> {
 public:
  static std::shared_ptr<ThumbnailCache> create(ThumbnailDeps deps = ThumbnailDeps::real());

  std::optional<PixmapRef> from_data_url(std::string_view id, std::string_view preview) override;
  std::optional<PixmapRef> request_highres(std::string_view id, std::string_view staged_path) override;
  std::optional<PixmapRef> request_native_preview(std::string_view id, std::string_view staged_path) override;
  void prune(std::span<const std::string> current_ids) override;

  // The item has no preview any more: its picture and its failure go.
  void forget_data_url(std::string_view id);

  // Called (with no lock held) when a worker has finished.
  void set_notifier(std::function<void()> notifier);
  void fire_notifier();

  struct Sizes {
    std::size_t data_url, data_url_failed, highres, highres_in_flight, highres_failed, native, native_in_flight,
        native_unavailable;
  };
  Sizes sizes() const;

  struct DataUrlThumb {
    PixmapRef pixmap;
    DataUrlKey key;
    std::atomic<std::uint64_t> last_used{0};
  };
  struct FileThumb {
    std::string file_key;
    PixmapRef pixmap;
    std::atomic<std::uint64_t> last_used{0};
  };
  struct UnavailableMark {
    std::string file_key;
    Clock::time_point marked_at;
  };

 private:
  explicit ThumbnailCache(ThumbnailDeps deps) : deps_(std::move(deps)) {}
  std::uint64_t stamp() { return use_counter_.fetch_add(1) + 1; }

  enum class Kind : std::uint8_t { highres, native };
  std::optional<PixmapRef> request(Kind kind, std::string_view id, std::string_view staged_path);
  void run_worker(Kind kind, const std::string& id, const std::string& path, const std::string& key);

  using FileTable = std::unordered_map<std::string, FileThumb>;
  using Marks = std::unordered_map<std::string, UnavailableMark>;
  FileTable& thumbs(Kind k) { return k == Kind::highres ? highres_thumbs_ : native_thumbs_; }
  std::unordered_set<std::string>& in_flight(Kind k) { return k == Kind::highres ? highres_in_flight_ : native_in_flight_; }
  Marks& marks(Kind k) { return k == Kind::highres ? highres_failed_ : native_unavailable_; }

  ThumbnailDeps deps_;
  mutable platform::SharedMutex mutex_;
  std::unordered_map<std::string, DataUrlThumb> data_url_thumbs_;
  // Previews that did not decode, by the key of their URL, until the preview changes.
  std::unordered_map<std::string, DataUrlKey> data_url_failed_;
  FileTable highres_thumbs_;
  std::unordered_set<std::string> highres_in_flight_;
  FileTable native_thumbs_;
  std::unordered_set<std::string> native_in_flight_;
  Marks native_unavailable_;
  Marks highres_failed_;
  std::atomic<std::uint64_t> use_counter_{0};
  mutable platform::SharedMutex notifier_mutex_;
  std::shared_ptr<const std::function<void()>> notifier_;
};

// Cuts `table` down to `floor` entries, the least recently used first.
template <class Table>
void evict_least_used(Table& table, std::size_t floor);

}  // namespace quorvantel::modules::native_dock::thumbnails
