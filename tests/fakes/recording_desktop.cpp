/*
 * Adds tray icons, window icons and native handles to the recording backend. Window operations are
 * checked against `refused` and otherwise passed to the inner backend, which writes to the same
 * list of lines. Tray creation stores the click callback, and click_menu() later calls it from the
 * loop's queue.
 */
#include "fakes/recording_desktop.hpp"

#include <fmt/format.h>

#include <utility>

namespace quorvantel::fakes {
namespace {

std::string image_text(const std::optional<shell::Image>& image) {
  return image ? fmt::format("{}x{}", image->width, image->height) : "none";
}

}  // namespace

// Everything here runs on the loop's thread, as the shell calls a backend; the test reads the
// record only between loop turns (LoopThread::sync) or after the loop.
shell::Result<void> RecordingDesktop::apply(shell::WindowOp op, const shell::WindowProps& props) {
  const std::string line = fmt::format("{} {}", shell::window_op_name(op), props.label);
  // The match is on operation and label alone, so "set_position main" refuses every position. A
  // refused operation never reaches the inner backend and leaves its `fail_label` unspent.
  if (record_->refused.contains(line)) {
    shared_->record(line + " (failed)");
    return shell::failure("refused by the test");
  }
  return inner_.apply(op, props);
}

shell::Result<void> RecordingDesktop::set_window_icon(std::string_view label, const shell::Image& image) {
  shared_->record(fmt::format("set_icon {} {}", label, image_text(image)));
  record_->window_icons.insert_or_assign(std::string(label), image);
  return {};
}

shell::Result<void*> RecordingDesktop::native_handle(std::string_view label) {
  auto it = record_->native_handles.find(std::string(label));
  if (it == record_->native_handles.end()) return shell::failure("no native window in the test");
  return it->second;
}

shell::Result<void> RecordingDesktop::create_tray(const shell::TrayIconSpec& spec, TrayClicked clicked) {
  // A menu with one item and one other entry ends the line as `menu=[quit:Quit][-]`.
  std::string line = fmt::format("tray {} tooltip={} image={} menu=", spec.id, spec.tooltip, image_text(spec.image));
  for (const auto& entry : spec.menu.entries) {
    if (const auto* item = std::get_if<shell::MenuItem>(&entry)) {
      line += fmt::format("[{}:{}]", item->id, item->label);
    } else {
      line += "[-]";
    }
  }
  if (record_->fail_tray) {
    shared_->record(line + " (failed)");
    // Taking the text also empties `fail_tray`, so the following creation succeeds.
    return shell::failure(*std::exchange(record_->fail_tray, std::nullopt));
  }
  shared_->record(line);
  auto kept = spec;
  // Clicks go through `clicked`; dropping the handler from the copy keeps the record from holding
  // on to what it captured.
  kept.on_menu_event = nullptr;
  record_->trays.insert_or_assign(spec.id, std::move(kept));
  record_->clicked.insert_or_assign(spec.id, std::move(clicked));
  return {};
}

shell::Result<void> RecordingDesktop::set_tray_image(std::string_view id, const std::optional<shell::Image>& image) {
  auto it = record_->trays.find(std::string(id));
  // An unknown id fails without leaving a line in the record.
  if (it == record_->trays.end()) return shell::failure("no such tray icon");
  it->second.image = image;
  shared_->record(fmt::format("tray_image {} {}", id, image_text(image)));
  return {};
}

void click_menu(const std::shared_ptr<RecordingBackend::Shared>& shared, const std::shared_ptr<DesktopRecord>& record,
                std::string tray_id, std::string item_id) {
  shared->from_system([record, tray_id = std::move(tray_id), item_id = std::move(item_id)](shell::BackendHost&) {
    // The lookup happens when the loop runs the action, so a tray created after the click was
    // queued is still found. An unknown tray or empty callback is ignored.
    auto it = record->clicked.find(tray_id);
    if (it != record->clicked.end() && it->second) it->second(item_id);
  });
}

}  // namespace quorvantel::fakes
