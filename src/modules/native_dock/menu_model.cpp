/*
 * Turns an item, its place in the list and the preferences into ordered menu entries.
 * build_item_menu first gathers facts about the item, then uses action_available to filter the
 * configured actions and to find the remaining ones, and push_menu_entries turns each kept action
 * into labelled choices. menu_action_from_label goes the other way, from a label back to a choice,
 * and uses the same label constants and table, so both directions stay in step. Nothing here keeps
 * state between calls.
 */
#include "modules/native_dock/menu_model.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "modules/augment/archive/archive.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using A = ContextMenuActionId;

// Building and parsing both use this prefix, trailing space included; what follows it is the
// preset's label.
constexpr std::string_view kConvertAs = "Convert as ";
constexpr std::string_view kMore = "More…";

struct ActionLabel {
  A id;
  std::string_view label;
};
// One label per action; `convert` is built from the presets.
constexpr std::array<ActionLabel, 14> kActionLabels{{{A::open, "Open"},
                                                     {A::resize, "Resize..."},
                                                     {A::removeMetadata, "Remove Metadata"},
                                                     {A::compress, "Compress to ZIP"},
                                                     {A::extract, "Extract"},
                                                     {A::duplicate, "Duplicate"},
                                                     {A::release, "Release"},
                                                     {A::deleteFile, "Delete File"},
                                                     {A::revealInFolder, "Reveal in Explorer"},
                                                     {A::copyPath, "Copy Path"},
                                                     {A::share, "Share..."},
                                                     {A::email, "Email..."},
                                                     {A::moveLeft, "Move left"},
                                                     {A::moveRight, "Move right"}}};

MenuEntry action_entry(A id, std::string_view label) { return {std::string(label), {MenuChoice::Action{id}}}; }

}  // namespace

ItemMenuFacts item_menu_facts(const state::StashItem& item, std::size_t index, std::size_t count) {
  const auto family = state::conversion_family(item);
  ItemMenuFacts f;
  f.image_convertible = family == state::ConversionFamily::image;
  f.document_convertible = family == state::ConversionFamily::document;
  f.is_folder = item.kind == state::StashItemKind::folder;
  f.is_zip = augment::archive::is_zip_item(item);
  f.has_source = item.path.has_value();
  f.is_first = index == 0;
  // Adding to index rather than subtracting from count avoids wrapping when count is 0. With count
  // 3, index 2 gives 3 >= 3 and is last; a single item is first and last, so it gets neither move
  // action.
  f.is_last = index + 1 >= count;
  return f;
}

bool action_available(A action, const ItemMenuFacts& f) {
  switch (action) {
    case A::open:
    case A::duplicate:
    case A::release:
    case A::revealInFolder:
    case A::copyPath:
    case A::share:
    case A::email: return true;
    case A::convert: return f.image_convertible || f.document_convertible;
    case A::resize:
    case A::removeMetadata: return f.image_convertible;
    // A zip is offered extraction instead of being packed again.
    case A::compress: return f.is_folder && !f.is_zip;
    case A::extract: return f.is_zip && f.has_source;
    case A::deleteFile: return f.has_source;
    case A::moveLeft: return !f.is_first;
    case A::moveRight: return !f.is_last;
    case A::unknown: return false;
  }
  // Reached by a value that no case names, such as a number cast to the enum.
  return false;
}

std::vector<MenuEntry> build_dock_menu(std::size_t item_count) {
  using C = MenuChoice::DockCommand;
  std::vector<MenuEntry> out{{"Open Settings", {C::openSettings}}};
  if (item_count > 0) out.push_back({"Clear All", {C::clearAll}});
  out.push_back({"Hide", {C::hide}});
  return out;
}

// Does not check whether the action fits the item; callers ask action_available first.
void push_menu_entries(std::vector<MenuEntry>& entries, A action, const std::vector<state::QuickConvertPreset>& presets,
                       const state::StashItem& item) {
  if (action == A::unknown) return;
  if (action == A::convert) {
    for (const auto& preset : presets)
      if (state::preset_applies(item, preset))
        entries.push_back({std::string(kConvertAs) + preset.label, {MenuChoice::ConvertAs{preset}}});
    // Added even when no preset applies, so a convertible item can still reach the dialog.
    entries.push_back({"Convert...", {MenuChoice::ConvertDialog{}}});
    return;
  }
  for (const auto& a : kActionLabels)
    if (a.id == action) return entries.push_back(action_entry(a.id, a.label));
}

std::vector<MenuEntry> build_item_menu(const state::StashItem& item, const preferences::Preferences& prefs,
                                       std::size_t index, std::size_t count, bool expanded) {
  const ItemMenuFacts facts = item_menu_facts(item, index, count);
  const auto& settings = prefs.contextMenu;
  const auto& presets = prefs.conversion.quickPresets;
  std::set<A> configured;
  std::vector<MenuEntry> out;
  // Configured actions come first and keep the user's order; those that do not fit this item are
  // left out.
  for (const A id : settings.actions) {
    if (id == A::unknown) continue;
    configured.insert(id);
    if (action_available(id, facts)) push_menu_entries(out, id, presets, item);
  }
  std::vector<A> hidden;
  // Walks the enum by number, so an action declared outside the range from open to moveRight never
  // reaches the hidden list.
  for (auto i = static_cast<std::uint8_t>(A::open); i <= static_cast<std::uint8_t>(A::moveRight); ++i) {
    const auto id = static_cast<A>(i);
    // Example: with open and moveLeft configured, a lone item shows Open; moveLeft is dropped
    // because the item is first, and it is not hidden either, so More does not offer it. Duplicate
    // is available but not configured, so it lands in hidden.
    if (!configured.contains(id) && action_available(id, facts)) hidden.push_back(id);
  }
  // Expansion puts the hidden actions after the configured ones, in enum order, without a More
  // entry. Collapsed, More appears only if the setting allows it and there is something to reveal.
  if (expanded) {
    for (const A id : hidden) push_menu_entries(out, id, presets, item);
  } else if (settings.showMore && !hidden.empty()) {
    out.push_back({std::string(kMore), {MenuChoice::More{}}});
  }
  return out;
}

std::optional<LabelChoice> menu_action_from_label(std::string_view label) {
  // "Convert as PNG" gives the string "PNG"; the dialog's label lacks this prefix and falls
  // through to the next test.
  if (label.starts_with(kConvertAs)) return LabelChoice{std::string(label.substr(kConvertAs.size()))};
  if (label == "Convert...") return LabelChoice{MenuChoice::ConvertDialog{}};
  if (label == kMore) return LabelChoice{MenuChoice::More{}};
  // A second accepted spelling for the action whose table label names Explorer.
  if (label == "Reveal in Finder") return LabelChoice{MenuChoice::Action{A::revealInFolder}};
  for (const auto& a : kActionLabels)
    if (a.label == label) return LabelChoice{MenuChoice::Action{a.id}};
  // Labels outside the item menu, such as "Hide" from the dock menu, end here.
  return std::nullopt;
}

// Keeps the order, so a row number in the result is also the index of its entry.
std::vector<std::string> menu_labels(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.label);
  return out;
}

}  // namespace quorvantel::modules::native_dock
