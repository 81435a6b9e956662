/*
 * Passes the dock's file drags to the platform's drag code and turns the way each one ended into a
 * DragOutcome, with one mapping, outcome_of, serving both a whole drag and a bare DoDragDrop
 * answer.
 */
#include "modules/native_dock/windows/drag_out.hpp"

#include "platform/win32/file_drag.hpp"

namespace quorvantel::modules::native_dock::win32 {
namespace {

DragOutcome outcome_of(platform::FileDragEnd end) {
  switch (end) {
    case platform::FileDragEnd::copied: return DragOutcome::dropped_copy;
    case platform::FileDragEnd::moved: return DragOutcome::dropped_move;
    case platform::FileDragEnd::refused: return DragOutcome::refused;
    // A cancel leaves the switch and shares the final return with values outside the enum.
    case platform::FileDragEnd::cancelled: break;
  }
  return DragOutcome::cancelled;
}

}  // namespace

IDataObject* create_file_list_data_object(const std::vector<std::filesystem::path>& paths) {
  return platform::win32::create_file_list_data_object(paths);
}

IDropSource* create_dock_drop_source() { return platform::win32::create_file_drop_source(); }

DragOutcome drag_outcome(HRESULT result, DWORD effect, IDataObject* data) {
  return outcome_of(platform::win32::file_drag_end(result, effect, data));
}

DragOutcome run_file_drag(const std::vector<std::filesystem::path>& paths) {
  return outcome_of(platform::win32::run_file_drag(paths, platform::FileDragActions::copy_or_move));
}

}  // namespace quorvantel::modules::native_dock::win32
