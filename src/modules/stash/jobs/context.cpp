/*
 * Gives the stash jobs their common footing: the real file operations, the way a change is told,
 * the life of an output folder and the wrapper that catches what a job throws. A job body runs
 * inside run_job, writes new files through OutputFolder and then calls emit_stash_changed and
 * post_refresh. Jobs that share an Announcer fold their list events together; a context without
 * one sends directly.
 */
#include "modules/stash/jobs/context.hpp"

#include <exception>
#include <system_error>
#include <thread>

#include "commands/notify.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/thread.hpp"
#include "modules/augment/archive/archive.hpp"
#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/metadata/strip.hpp"

namespace quorvantel::modules::stash::jobs {
const Operations& Operations::real() {
  static const Operations ops{
      .stage = [](StashManager& stash, std::string_view source,
                  preferences::DragInMode mode) { return stash.add_path(source, mode); },
      .compress = augment::archive::compress_item,
      .extract = augment::archive::extract_archive,
      .strip_metadata = augment::metadata::strip_image_metadata,
      .convert_image = augment::convert::image::convert_image,
      .convert_document = augment::convert::document::convert_document,
      .post_refresh = native_dock::post_dock_refresh,
  };
  return ops;
}

// The first caller becomes the sender and loops; callers that arrive meanwhile set again_ and
// return. If three changes land during one send, they cost one more round, not three. The mutex is
// not held while send runs, so those callers don't wait for it.
void Announcer::announce(const std::function<void()>& send) {
  {
    std::lock_guard lock(mutex_);
    if (sending_) {
      again_ = true;
      return;
    }
    sending_ = true;
  }
  for (;;) {
    // Cleared again whatever send does, or no later change of the drop would be sent.
    struct Done {
      Announcer& a;
      bool finished = false;
      ~Done() {
        if (finished) return;
        std::lock_guard lock(a.mutex_);
        a.sending_ = a.again_ = false;
      }
    } done{*this};
    send();
    std::lock_guard lock(mutex_);
    // Marks the round as ended normally, or Done would clear sending_ while the loop goes on and a
    // second sender could start beside this one.
    done.finished = true;
    if (!again_) {
      sending_ = false;
      return;
    }
    again_ = false;
  }
}

void emit_stash_changed(const JobContext& ctx) {
  // The snapshot is taken inside the lambda, so a repeated round serialises the list as it is
  // then.
  const auto send = [&] { ctx.app.emit("stash-changed", json::to_json(*ctx.stash->snapshot())); };
  if (ctx.announcer) return ctx.announcer->announce(send);
  send();
}

void post_refresh(const JobContext& ctx) {
  if (ctx.dock && ctx.ops.post_refresh) ctx.ops.post_refresh(*ctx.dock);
}

void send_notice(const JobContext& ctx, state::DockNotificationKind kind, std::string title, std::string message) {
  commands::notify(ctx.app, kind, std::move(title), std::move(message));
}

OutputFolder::~OutputFolder() {
  // An operation that threw.
  if (folder_ && !settled_) (void)platform::remove_all(folder_->path());
}

// If no folder can be made, folder_ stays empty and the destructor has nothing to remove. If the
// callback throws, settled_ stays false and the destructor removes the folder.
ItemResult OutputFolder::write(const std::function<ItemResult(const std::filesystem::path& folder)>& write) {
  auto made = stash_->new_staging_folder();
  if (!made) return std::unexpected(AugmentError::io({platform::FsErrorKind::other, std::move(made.error())}));
  folder_.emplace(std::move(*made));
  auto result = write(folder_->path());
  if (!result) (void)platform::remove_all(folder_->path());
  settled_ = true;
  return result;
}

void run_job(const JobContext& ctx, std::string_view job, const std::function<void()>& body) noexcept {
  const auto fail = [&](std::string_view what) {
    log::error(kJobsLogTarget, "jobs: {} ended by an error: {}", job, what);
    // Telling the stash can throw as well, and an exception that left this noexcept function would
    // end the program.
    try {
      emit_stash_changed(ctx);
      post_refresh(ctx);
    } catch (...) {
      log::error(kJobsLogTarget, "jobs: {} could not announce the stash after its error", job);
    }
  };
  try {
    body();
  } catch (const std::exception& e) {
    fail(e.what());
  } catch (...) {
    fail("unknown error");
  }
}

void spawn_detached(std::string_view name, std::function<void()> body) {
  platform::spawn_detached(std::string(name), std::move(body));
}

}  // namespace quorvantel::modules::stash::jobs
