/*
 * Runs the operations on a single stash item: compress, extract, strip metadata and convert. The
 * first three share item_job, which the dock and command entries reach with a different Origin;
 * conversion from the dock has its own body. In both, the result replaces the item in the list,
 * and output whose item has vanished meanwhile is discarded. item_job takes over a busy mark that
 * its launcher has set, while dock_convert_job sets its own.
 */
#include "modules/stash/jobs/item_jobs.hpp"

#include <fmt/format.h>

#include "modules/augment/staging/staging.hpp"
#include "modules/stash/jobs/launch.hpp"
#include "modules/stash/jobs/notices.hpp"

namespace quorvantel::modules::stash::jobs {
namespace {

using state::DockNotificationKind;
using Outcome = std::expected<StashItem, std::string>;

// The texts are format strings chosen at run time, so the compiler does not check their
// placeholders. Each title takes one name: "Zipped \"{}\"" with a.txt gives Zipped "a.txt". A
// message without a placeholder is fine, since fmt ignores a spare argument.
struct OperationTexts {
  std::string_view job;
  std::string_view done_title;    // filled with the name at launch
  std::string_view done_message;  // filled with the result's name
  std::string_view failure_title;
};

constexpr OperationTexts texts(ItemOperation op) {
  switch (op) {
    case ItemOperation::compress: return {"compress", "Zipped \"{}\"", "Saved as {}.", "Couldn't zip \"{}\""};
    case ItemOperation::extract:
      return {"extract", "Extracted \"{}\"", "Unpacked into {}.", "Couldn't extract \"{}\""};
    case ItemOperation::strip_metadata:
      return {"strip metadata", "Cleaned \"{}\"", "Removed embedded metadata.", "Couldn't clean \"{}\""};
  }
  return {};
}

Outcome as_outcome(ItemResult r) {
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

// Compress and extract write into a new folder through output. Stripping works on the staged file
// itself, so output stays unused and no folder is made.
Outcome run_operation(const Operations& ops, ItemOperation op, const StashItem& item, OutputFolder& output) {
  switch (op) {
    case ItemOperation::compress:
      return as_outcome(output.write([&](const std::filesystem::path& folder) { return ops.compress(item, folder); }));
    case ItemOperation::extract:
      return as_outcome(output.write([&](const std::filesystem::path& folder) { return ops.extract(item, folder); }));
    case ItemOperation::strip_metadata: {
      if (!item.stagedPath) return std::unexpected("no staged file");
      auto size = ops.strip_metadata(*item.stagedPath);
      if (!size) return std::unexpected(size.error());
      // Rewritten in place: only the size changes.
      StashItem cleaned = item;
      cleaned.sizeBytes = *size;
      return cleaned;
    }
  }
  return std::unexpected("unknown operation");
}

enum class Origin : std::uint8_t { dock, command };

void item_job(JobContext ctx, ItemOperation op, Origin origin, StashItem item, std::string id, std::string name) {
  const auto t = texts(op);
  run_job(ctx, t.job, [&] {
    BusyMark mark(*ctx.stash, id);
    OutputFolder output(ctx.stash);
    const Outcome result = run_operation(ctx.ops, op, item, output);
    // Released before the list is sent and the dock refreshed, so that neither is told of a
    // finished item as busy.
    mark.release();
    // False both when the operation failed and when the item has left the list; the notice below
    // tells the two apart by looking at result again.
    const bool found = result && ctx.stash->replace(id, *result);
    if (result && !found) discard_unused_output(item, *result);
    // A failed command changed nothing in the list, so it sends none, while a dock job sends it
    // either way. The explicit dock refresh belongs to the command jobs.
    if (result || origin == Origin::dock) emit_stash_changed(ctx);
    if (origin == Origin::command) post_refresh(ctx);
    if (found) {
      send_notice(ctx, DockNotificationKind::info, fmt::format(fmt::runtime(t.done_title), name),
                  fmt::format(fmt::runtime(t.done_message), result->name));
    } else {
      send_notice(ctx, DockNotificationKind::warn, fmt::format(fmt::runtime(t.failure_title), name),
                  result ? std::string(kVanishedMessage) : result.error());
    }
  });
}

}  // namespace

std::string failure_title(ItemOperation op, std::string_view name) {
  return fmt::format(fmt::runtime(texts(op).failure_title), name);
}

void discard_unused_output(const StashItem& old, const StashItem& made) {
  if (!made.stagedPath) return;
  const auto made_folder = augment::staging::staging_id_of(*made.stagedPath);
  if (!made_folder) return;
  // Stripped metadata leaves the result in the old item's own folder, which is not new output and
  // must stay. A zip made in a fresh folder has another id and is removed.
  if (old.stagedPath && augment::staging::staging_id_of(*old.stagedPath) == made_folder) return;
  remove_item_folder(made);
}

void dock_compress_job(JobContext ctx, StashItem item, std::string name) {
  // Copied in a statement of its own: function arguments are evaluated in no fixed order, so
  // reading item.id beside std::move(item) could find it already emptied.
  std::string id = item.id;
  item_job(std::move(ctx), ItemOperation::compress, Origin::dock, std::move(item), std::move(id), std::move(name));
}

void dock_extract_job(JobContext ctx, StashItem item, std::string name) {
  std::string id = item.id;
  item_job(std::move(ctx), ItemOperation::extract, Origin::dock, std::move(item), std::move(id), std::move(name));
}

void dock_strip_metadata_job(JobContext ctx, StashItem item, std::string name) {
  std::string id = item.id;
  item_job(std::move(ctx), ItemOperation::strip_metadata, Origin::dock, std::move(item), std::move(id),
           std::move(name));
}

void compress_job(JobContext ctx, StashItem item, std::string id, std::string name) {
  item_job(std::move(ctx), ItemOperation::compress, Origin::command, std::move(item), std::move(id), std::move(name));
}

void extract_job(JobContext ctx, StashItem item, std::string id, std::string name) {
  item_job(std::move(ctx), ItemOperation::extract, Origin::command, std::move(item), std::move(id), std::move(name));
}

ItemResult convert_item(const Operations& ops, const StashItem& item, const state::ConversionKind& kind,
                        OutputFolder& output) {
  // The staged copy is preferred and the original path is the fallback. With neither, the
  // conversion fails before a folder is made.
  const auto& source = item.stagedPath ? item.stagedPath : item.path;
  if (!source) return std::unexpected(AugmentError::unsupported_kind());
  return output.write([&](const std::filesystem::path& folder) {
    if (const auto* doc = kind.as_document()) return ops.convert_document(item, *source, doc->format, folder);
    // A kind without a document target must hold an image one, as the pointer is used without a
    // check.
    const auto& image = *kind.as_image();
    return ops.convert_image(item, *source, image.format, image.quality, image.maxDimension, folder);
  });
}

void dock_convert_job(JobContext ctx, StashItem item, state::ConversionKind kind) {
  run_job(ctx, "convert", [&] {
    const std::uint64_t old_size = item.sizeBytes;
    const auto failed = [&](std::string_view reason) {
      send_notice(ctx, DockNotificationKind::warn, "Conversion failed", fmt::format("{}: {}", item.name, reason));
    };
    // This return must come before the BusyMark is built, or its destructor would clear the mark
    // of the job that is working on the item.
    if (!try_mark_busy(*ctx.stash, item.id)) return failed(kBusyReason);
    BusyMark mark(*ctx.stash, item.id);
    OutputFolder output(ctx.stash);
    // Sent once now to show the item as busy, and again after the work with the mark gone.
    emit_stash_changed(ctx);
    const ItemResult result = convert_item(ctx.ops, item, kind, output);
    mark.release();
    const bool found = result && ctx.stash->replace(item.id, *result);
    if (result && !found) discard_unused_output(item, *result);
    emit_stash_changed(ctx);
    // Checked before found, which is false after a failed conversion too and would give the wrong
    // reason.
    if (!result) return failed(result.error().text());
    if (!found) return failed(kVanishedReason);
    send_notice(ctx, DockNotificationKind::info, fmt::format("Converted to {}", state::conversion_label(kind)),
                fmt::format("{} ({})", result->name, size_change_text(old_size, result->sizeBytes)));
  });
}

}  // namespace quorvantel::modules::stash::jobs
