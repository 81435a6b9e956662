/*
 * Runs the stash commands that convert, zip, compress, extract, strip or measure the files of
 * items. Conversion, compress and extract check their input and hand the work to a launched job.
 * Zip, strip and image estimates go in two halves: a worker on the blocking pool gets copies of
 * what it needs, and a completion that owns the call takes the result and answers. Zip and strip
 * hold busy marks on their items until the work is over; an estimate only reads and takes none.
 */
#include "commands/transform_commands.hpp"

#include <fmt/format.h>

#include <set>

#include "commands/notify.hpp"
#include "commands/stash_commands.hpp"
#include "json/codec.hpp"
#include "modules/augment/archive/archive.hpp"
#include "modules/augment/convert/image/convert.hpp"
#include "modules/augment/metadata/strip.hpp"
#include "modules/stash/jobs/conversion_job.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "modules/stash/jobs/notices.hpp"
#include "platform/names.hpp"
#include "state/app_state.hpp"
#include "util/uuid.hpp"

namespace quorvantel::commands {
namespace {

namespace archive = modules::augment::archive;
namespace jobs = modules::stash::jobs;
using modules::stash::StashManager;

// Copies the handle under the lock, so a job can use it without holding the dock's mutex; empty
// when there is no dock.
std::optional<modules::native_dock::NativeDockHandle> dock_copy(state::AppState& state) {
  std::lock_guard lock(state.dock.mutex);
  return state.dock.value;
}

jobs::JobContext job_context(Call& call) {
  jobs::JobContext ctx{call.app, call.state->stash, dock_copy(*call.state), jobs::Operations::real(), nullptr};
  return ctx;
}

// The busy marks of a command's items: all taken, or none (the name of the first busy item
// is the refusal). Released when the command's work is over, on every path.
class BusyMarks {
 public:
  explicit BusyMarks(std::shared_ptr<StashManager> stash) : stash_(std::move(stash)) {}
  // Leaves the source with a null stash_, so its destructor releases nothing and the marks live on
  // in the new object, as when they move into a completion.
  BusyMarks(BusyMarks&& other) noexcept : stash_(std::move(other.stash_)), ids_(std::move(other.ids_)) {}
  BusyMarks(const BusyMarks&) = delete;
  ~BusyMarks() { release(); }

  // Empty when every item was marked; else the busy item's name, and nothing stays marked.
  std::optional<std::string> take(std::span<const state::StashItem> items) {
    for (const auto& item : items) {
      // An id given twice would meet its own mark and be refused as busy, so one already taken is
      // skipped.
      if (std::ranges::find(ids_, item.id) != ids_.end()) continue;
      if (!jobs::try_mark_busy(*stash_, item.id)) {
        release();
        return item.name;
      }
      // Recorded only after the mark was taken, so release does not clear a mark that another job
      // holds.
      ids_.push_back(item.id);
    }
    return std::nullopt;
  }
  void release() {
    if (!stash_) return;
    for (const auto& id : ids_) stash_->set_converting(id, false);
    // Emptying the list makes a second release, such as the destructor's after an explicit one, do
    // nothing.
    ids_.clear();
  }

 private:
  std::shared_ptr<StashManager> stash_;
  std::vector<std::string> ids_;
};

std::pair<std::string, std::string> split_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  // a.tar.gz splits into a.tar and .gz; a name with no dot, or with its last dot in front like
  // .env, is all stem.
  if (dot == std::string::npos || dot == 0) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

using ZipOutcome = jobs::ItemResult;

// The archive is the only copy of moved-in files once their folders go: it must read back
// with one entry per item before anything is removed. A fault removes the output folder.
ZipOutcome write_checked_archive(const std::vector<state::StashItem>& items, jobs::OutputFolder& output) {
  return output.write([&](const std::filesystem::path& folder) -> ZipOutcome {
    auto written = archive::write_zip_archive(items, folder);
    if (!written) return written;
    // Closed before the folder may be removed: Windows cannot delete a file that is open.
    auto reader = archive::ZipReader::open(platform::path_from_utf8(written->stagedPath.value_or("")));
    // Compares counts alone: with 3 items and 2 entries it falls through to the error that the
    // archive holds 2 of 3 items.
    if (reader && reader->entries() == items.size()) return written;
    if (!reader) return std::unexpected(reader.error());
    return std::unexpected(modules::augment::AugmentError::zip(
        fmt::format("the archive holds {} of {} items", reader->entries(), items.size())));
  });
}

}  // namespace

std::vector<state::StashItem> with_distinct_names(std::span<const state::StashItem> items) {
  std::vector<state::StashItem> out(items.begin(), items.end());
  std::set<std::string> taken;
  // Holds every original name, so a made-up name cannot take one that a later item already has.
  // For a.txt, a.txt and a (2).txt the second finds a (2).txt taken and becomes a (3).txt, while
  // the third keeps its name.
  for (const auto& item : out) taken.insert(item.name);
  std::set<std::string> used;
  for (auto& item : out) {
    if (used.insert(item.name).second) continue;
    const auto [stem, extension] = split_extension(item.name);
    for (unsigned n = 2;; ++n) {
      std::string candidate = fmt::format("{} ({}){}", stem, n, extension);
      if (!taken.contains(candidate) && used.insert(candidate).second) {
        item.name = std::move(candidate);
        break;
      }
    }
  }
  return out;
}

void convert_stash_items(Call& call) {
  auto ids = std::move(call.arg<std::vector<std::string>>(0));
  if (ids.empty()) return call.fail("No items to convert");
  // Made here so that the first progress event, the job and the reply all carry the same id.
  std::string job_id = util::new_uuid_v4();
  auto ctx = job_context(call);
  state::ConversionProgress started;
  started.jobId = job_id;
  started.total = static_cast<std::uint32_t>(std::min<std::size_t>(ids.size(), UINT32_MAX));
  call.app.emit(events::kConversionProgress, json::to_json(started));
  jobs::launch_conversion_job(std::move(ctx), job_id, std::move(ids), std::move(call.arg<state::ConversionKind>(1)));
  call.reply(job_id);
}

void convert_stash_item(Call& call) {
  std::vector<std::string> ids{std::move(call.arg<std::string>(0))};
  // Swaps the single text for a one-element list, the type convert_stash_items reads at index 0;
  // the options stay at index 1.
  call.args[0] = std::move(ids);
  convert_stash_items(call);
}

// Runs as a task: the archive is written on the blocking pool.
void zip_stash_items(Call& call) {
  const auto& ids = call.arg<std::vector<std::string>>(0);
  auto stash = call.state->stash;
  std::vector<state::StashItem> items;
  for (const auto& id : ids) {
    // Ids no longer in the stash are skipped, and the zip goes on with the rest unless none is
    // left.
    if (auto item = stash->get(id)) items.push_back(std::move(*item));
  }
  if (items.empty()) return call.fail("No items to zip");
  BusyMarks marks(stash);
  if (auto busy = marks.take(items)) return call.fail(jobs::busy_message(*busy));
  // Renames copies for the archive's entries; the items in the stash keep their names.
  auto named = with_distinct_names(items);
  // Held by both halves: the archive's folder stays reserved until its item is in the list.
  auto output = std::make_shared<jobs::OutputFolder>(stash);
  call.app.spawn_blocking(
      [named = std::move(named), output] { return write_checked_archive(named, *output); },
      [call = std::move(call), marks = std::move(marks), output](shell::JoinResult<ZipOutcome> done) mutable {
        // Two layers of failure: the worker itself did not finish, or it finished with a zip
        // error. On both returns the marks' destructor frees the items when the completion is
        // destroyed.
        if (!done) return call.fail("zip worker join: " + done.error());
        if (!*done) return call.fail(done->error().text());
        auto& stash = *call.state->stash;
        stash.replace_many(call.arg<std::vector<std::string>>(0), std::move(**done));
        // Freed before the announcement, so the list goes out after the marks are gone.
        marks.release();
        announce_change(call.app, *call.state, true);
        call.reply_null();
      });
}

namespace {

// compress_stash_item and extract_stash_item: the checks, then the job with the busy mark.
void launch_item_job(Call& call, jobs::CommandOperation op) {
  std::string id = call.arg<std::string>(0);
  auto item = call.state->stash->get(id);
  if (!item) return call.fail("Item not found");
  const bool zip = archive::is_zip_item(*item);
  if (op == jobs::CommandOperation::compress && (item->kind != state::StashItemKind::folder || zip)) {
    return call.fail(fmt::format("\"{}\" can't be compressed", item->name));
  }
  if (op == jobs::CommandOperation::extract && (!item->stagedPath || !zip)) {
    return call.fail(fmt::format("\"{}\" isn't a zip archive", item->name));
  }
  // item is moved into the launch below, but the busy message still needs its name.
  const std::string name = item->name;
  if (!jobs::launch_command_item_job(job_context(call), std::move(*item), std::move(id), op)) {
    return call.fail(jobs::busy_message(name));
  }
  call.reply_null();
}

using Stripped = std::expected<std::uint64_t, std::string>;

}  // namespace

void compress_stash_item(Call& call) { launch_item_job(call, jobs::CommandOperation::compress); }

void extract_stash_item(Call& call) { launch_item_job(call, jobs::CommandOperation::extract); }

// Runs as a task: the image is rewritten on the blocking pool, and the item is updated as it
// stands afterwards.
void strip_metadata_from_stash_item(Call& call) {
  const std::string id = call.arg<std::string>(0);
  auto stash = call.state->stash;
  std::optional<state::StashItem> found;
  for (const auto& item : *stash->snapshot()) {
    if (item.id == id) {
      found = item;
      break;
    }
  }
  if (!found) return call.fail("no such stash item");
  if (!found->stagedPath) return call.fail("stash item has no staged file");
  BusyMarks marks(stash);
  if (auto busy = marks.take(std::span(&*found, 1))) return call.fail(jobs::busy_message(*busy));
  call.app.spawn_blocking(
      [path = *found->stagedPath] { return modules::augment::metadata::strip_image_metadata(path); },
      [call = std::move(call), marks = std::move(marks), id](shell::JoinResult<Stripped> done) mutable {
        marks.release();
        if (!done) return call.fail("strip worker join: " + done.error());
        if (!*done) return call.fail(std::move(done->error()));
        auto& stash = *call.state->stash;
        // Read again because the item may have changed or gone during the rewrite; found is an old
        // copy, and writing it back would undo such changes. The size is the one field replaced.
        auto current = stash.get(id);
        if (!current) return call.fail(std::string(jobs::kVanishedMessage));
        current->sizeBytes = **done;
        const std::string name = current->name;
        stash.replace(id, std::move(*current));
        announce_change(call.app, *call.state, false);
        notify(call.app, state::DockNotificationKind::info, fmt::format("Cleaned \"{}\"", name),
               "Removed embedded metadata.");
        call.reply_null();
      });
}

void estimate_conversion(Call& call) {
  auto item = call.state->stash->get(call.arg<std::string>(0));
  if (!item) return call.fail("Item not found");
  const auto source = item->stagedPath ? item->stagedPath : item->path;
  if (!source) return call.fail("Item has no source path");
  const auto& options = call.arg<state::ConversionKind>(1);
  const auto* image = std::get_if<state::ImageConversion>(&options.target);
  // Targets other than images get no real estimate: an item of 2000 bytes answers 2000 in both
  // fields.
  if (image == nullptr) return call.reply(state::ConversionEstimate{item->sizeBytes, item->sizeBytes});
  using Estimate = std::expected<state::ConversionEstimate, std::string>;
  // The worker gets copies of the path, the size and the settings, so it reads neither the call
  // nor the stash from the pool.
  call.app.spawn_blocking(
      [path = *source, before = item->sizeBytes, image = *image, preview = item->preview]() -> Estimate {
        return modules::augment::convert::image::estimate_image_conversion(path, image.maxDimension, before,
                                                                           image.format, image.quality, preview);
      },
      [call = std::move(call)](shell::JoinResult<Estimate> done) mutable {
        if (!done) return call.fail("estimate dispatch: " + done.error());
        if (!*done) return call.fail(std::move(done->error()));
        call.reply(**done);
      });
}

}  // namespace quorvantel::commands
