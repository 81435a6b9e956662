#pragma once
// The item menu's entries carried out on the item the menu was opened for: opening, the
// convert and resize dialogs of the settings window, the item jobs, release, Delete File (to
// the recycle bin, never deleted outright), moving, and the file-manager actions. Dock thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "modules/native_dock/dock_messages.hpp"
#include "modules/native_dock/menu_model.hpp"
#include "state/payloads.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock {

void run_item_menu_entry(DockContext& dock, const state::StashItem& item, const MenuEntry& entry);

// The toasts of the quick actions.
state::DockNotification path_copied_notice(std::string path);
state::DockNotification nothing_to_copy_notice();
state::DockNotification action_failed_notice(std::string title, std::string error);

// The question before Delete File; the second for an item that came from no file.
std::string delete_file_question(std::string_view name, std::string_view path);
std::string delete_item_question(std::string_view name);

// Whether what lies at the item's `path` now is what was stashed: the same kind, and for a
// file the item's size and a last write not after `stagedAt`. Nothing there: false.
bool is_stashed_original(const state::StashItem& item);

// Payload of "dock-open-convert".
struct OpenConvertRequest {
  static constexpr std::string_view json_name = "OpenConvertRequest";
  std::vector<std::string> itemIds;
  std::optional<std::string> intent;
  static constexpr auto json_fields() {
    return std::tuple{json::req("itemIds", &OpenConvertRequest::itemIds),
                      json::omit("intent", &OpenConvertRequest::intent)};
  }
};

}  // namespace quorvantel::modules::native_dock
