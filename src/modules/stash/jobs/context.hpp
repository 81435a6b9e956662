#pragma once
// What every stash job works with: the application, the stash, the dock window to post to
// (none when no dock runs or the job never posts) and the file operations it calls, which
// tests replace. Also the guards that hand the dock's busy display back on every path.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "modules/augment/error.hpp"
#include "modules/native_dock/native_dock.hpp"
#include "modules/stash/manager/manager.hpp"
#include "shell/app.hpp"
#include "state/conversion.hpp"
#include "state/payloads.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::stash::jobs {

inline constexpr std::string_view kJobsLogTarget = "quorvantel_lib::modules::stash::jobs";

using augment::AugmentError;
using ItemResult = std::expected<StashItem, AugmentError>;

// The file operations the jobs call; `real()` holds the program's own.
struct Operations {
  std::function<std::expected<StashManager::Added, std::string>(StashManager&, std::string_view source,
                                                                preferences::DragInMode mode)>
      stage;
  // Every operation that makes a new item writes it into `folder`, an empty per-item folder
  // the job made with an OutputFolder.
  std::function<ItemResult(const StashItem&, const std::filesystem::path& folder)> compress;
  std::function<ItemResult(const StashItem&, const std::filesystem::path& folder)> extract;
  std::function<std::expected<std::uint64_t, std::string>(std::string_view staged_path)> strip_metadata;
  std::function<ItemResult(const StashItem&, std::string_view source, state::ImageFormat, std::uint8_t quality,
                           std::optional<std::uint32_t> max_dimension, const std::filesystem::path& folder)>
      convert_image;
  std::function<ItemResult(const StashItem&, std::string_view source, state::DocumentFormat,
                           const std::filesystem::path& folder)>
      convert_document;
  std::function<void(const native_dock::NativeDockHandle&)> post_refresh;

  static const Operations& real();
};

// Shared by the jobs of one drop: while one of them sends "stash-changed", the others' changes
// wait for it and it sends once more with the newer list, instead of each serialising the
// whole list again (thousands of dropped files would cost the square of their number).
class Announcer {
 public:
  // Sends the current list, or leaves it to the job that is sending now.
  void announce(const std::function<void()>& send);

 private:
  std::mutex mutex_;
  bool sending_ = false;
  bool again_ = false;
};

struct JobContext {
  shell::App app;
  std::shared_ptr<StashManager> stash;
  std::optional<native_dock::NativeDockHandle> dock;
  Operations ops = Operations::real();
  std::shared_ptr<Announcer> announcer;  // none: every "stash-changed" is sent at once
};

// `pending_ingest_jobs`: shared by the dock and every ingest and duplicate job.
using PendingJobs = decltype(native_dock::NativeDockHandle::pending_ingest_jobs);

// Emits "stash-changed" with the whole current list.
void emit_stash_changed(const JobContext& ctx);
// Posts the dock's refresh when the context has a dock window.
void post_refresh(const JobContext& ctx);
void send_notice(const JobContext& ctx, state::DockNotificationKind kind, std::string title, std::string message);

// Lowers the counter by exactly one: at lower(), or when it ends without that.
class PendingGuard {
 public:
  explicit PendingGuard(PendingJobs pending) : pending_(std::move(pending)) {}
  PendingGuard(const PendingGuard&) = delete;
  PendingGuard& operator=(const PendingGuard&) = delete;
  ~PendingGuard() { lower(); }
  void lower() {
    if (pending_) std::exchange(pending_, nullptr)->fetch_sub(1);
  }

 private:
  PendingJobs pending_;
};

// Holds an item's busy mark (its id in the converting set) that was put in already, and
// takes it out at release(), or when it ends without that.
class BusyMark {
 public:
  BusyMark(StashManager& stash, std::string id) : stash_(&stash), id_(std::move(id)) {}
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  ~BusyMark() { release(); }
  void release() {
    if (stash_) std::exchange(stash_, nullptr)->set_converting(id_, false);
  }

 private:
  StashManager* stash_;
  std::string id_;
};

// The output folder of one operation: a new per-item folder, reserved in the stash from
// before it exists until this object ends, so an orphan sweep never takes output that is not
// in the list yet. Keep it until the output item is in the list (or its folder is removed).
// The folder goes again when the operation fails or throws.
class OutputFolder {
 public:
  explicit OutputFolder(std::shared_ptr<StashManager> stash) : stash_(std::move(stash)) {}
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();
  // Makes the folder and runs `write` on it; at most once.
  ItemResult write(const std::function<ItemResult(const std::filesystem::path& folder)>& write);

 private:
  std::shared_ptr<StashManager> stash_;  // outlives the folder's reservation
  std::optional<StagingFolder> folder_;
  bool settled_ = false;  // written, or removed after a failure
};

// Runs a job's body so that nothing escapes its thread: an exception is logged, and the stash
// and the dock are told again, since the guards have changed the busy display by then.
void run_job(const JobContext& ctx, std::string_view job, const std::function<void()>& body) noexcept;

// Starts `body` on a detached thread of its own named `name`; a thread that cannot be started is fatal.
void spawn_detached(std::string_view name, std::function<void()> body);

}  // namespace quorvantel::modules::stash::jobs
