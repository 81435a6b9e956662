#pragma once
// The model of the dock's two drawn menus: the dock menu and an item's menu. Pure functions
// from the item, its place in the list, the preferences and the expansion flag to the ordered
// entries, each a label with the choice it runs. The frame keeps the entries it drew, so a
// click runs what the user saw, never a menu rebuilt from a newer list or newer settings.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "preferences/enums.hpp"
#include "preferences/preferences.hpp"
#include "state/conversion.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::native_dock {

using preferences::ContextMenuActionId;

// What an entry runs. A quick preset entry holds its own copy of the preset.
struct MenuChoice {
  struct Action {
    ContextMenuActionId id;
    bool operator==(const Action&) const = default;
  };
  struct ConvertAs {
    state::QuickConvertPreset preset;
    bool operator==(const ConvertAs&) const = default;
  };
  struct ConvertDialog {
    bool operator==(const ConvertDialog&) const = default;
  };
  struct More {
    bool operator==(const More&) const = default;
  };
  // The dock menu's entries.
  enum class DockCommand : std::uint8_t { openSettings, clearAll, hide };

  std::variant<Action, ConvertAs, ConvertDialog, More, DockCommand> value;

  bool operator==(const MenuChoice&) const = default;
};

struct MenuEntry {
  std::string label;
  MenuChoice choice;
  bool operator==(const MenuEntry&) const = default;
};

struct ItemMenuFacts {
  bool image_convertible = false;
  bool document_convertible = false;
  bool is_folder = false;
  bool is_zip = false;
  bool has_source = false;
  bool is_first = false;
  bool is_last = false;
};

ItemMenuFacts item_menu_facts(const state::StashItem& item, std::size_t index, std::size_t count);
bool action_available(ContextMenuActionId action, const ItemMenuFacts& facts);

// "Open Settings", "Clear All" (only with items), "Hide".
std::vector<MenuEntry> build_dock_menu(std::size_t item_count);

std::vector<MenuEntry> build_item_menu(const state::StashItem& item, const preferences::Preferences& prefs,
                                       std::size_t index, std::size_t count, bool expanded);

// Appends the entries of one action: for `convert`, one "Convert as {label}" per applying
// preset in list order, then "Convert...".
void push_menu_entries(std::vector<MenuEntry>& entries, ContextMenuActionId action,
                       const std::vector<state::QuickConvertPreset>& presets, const state::StashItem& item);

// The choice a label names, compared byte for byte. A "Convert as " label gives the preset
// label only (no preset): what the label says, for callers that hold no drawn entry.
struct LabelChoice {
  std::variant<MenuChoice::Action, std::string /*convert as*/, MenuChoice::ConvertDialog, MenuChoice::More> value;
  bool operator==(const LabelChoice&) const = default;
};
std::optional<LabelChoice> menu_action_from_label(std::string_view label);

// The labels alone, for the painter.
std::vector<std::string> menu_labels(const std::vector<MenuEntry>& entries);

}  // namespace quorvantel::modules::native_dock
