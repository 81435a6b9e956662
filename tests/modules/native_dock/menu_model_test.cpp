// The dock's menus: which entries an item gets for its place, kind and the settings, and
// what a label names.

#include "modules/native_dock/menu_model.hpp"

#include <gtest/gtest.h>

#include "support/dock_scene.hpp"

namespace quorvantel::modules::native_dock {
namespace {

using A = ContextMenuActionId;
using testing::stash_item;
using Labels = std::vector<std::string>;

// The path is made from the name, so "pic.png" gets "/home/u/pic.png". In the tables below a set
// path is what brings in "Delete File", and for a zip "Extract" as well.
state::StashItem with_source(state::StashItem item) {
  item.path = "/home/u/" + item.name;
  return item;
}

// The id reads `label` before the label is moved away; a braced list is evaluated left to right,
// so the id must stay first. "Web" gives the id "id-Web".
state::QuickConvertPreset preset(std::string label, state::ImageFormat format) {
  return {"id-" + label, std::move(label), state::ConversionKind::image(format, 80, std::nullopt), {}};
}

// Each case compares the whole label list in order, so a missing, extra or misplaced entry fails
// it.
TEST(DockMenuModel, ItemMenus) {
  const auto png = with_source(stash_item("p", "pic.png", state::StashItemKind::image));
  const auto plain = stash_item("n", "notes.bin");
  const auto folder = with_source(stash_item("f", "photos", state::StashItemKind::folder));
  // Kind alone does not settle the zip entries: the name "old.zip" brings "Extract" and keeps
  // "Compress to ZIP" out, even expanded and with compress in the list.
  const auto zip_folder = with_source(stash_item("z", "old.zip", state::StashItemKind::folder));
  const auto zip_source = with_source(stash_item("zs", "a.zip"));
  const auto zip_made = stash_item("zm", "archive_1.zip");
  // The cases hold pointers to these sets of preferences, so each must be a named local that
  // outlives the table.
  auto defaults = preferences::Preferences::defaults();
  auto two_presets = defaults;
  two_presets.conversion.quickPresets = {preset("Web", state::ImageFormat::webp), preset("Thumb", state::ImageFormat::jpeg)};
  auto no_more = defaults;
  no_more.contextMenu.showMore = false;
  // Without listed actions the collapsed menu is "More…" by itself. Expanded, "Resize..." comes
  // right after "Convert..."; with the default list it comes after "Delete File", since listed
  // actions go first.
  auto empty_actions = defaults;
  empty_actions.contextMenu.actions.clear();
  auto empty_no_more = empty_actions;
  empty_no_more.contextMenu.showMore = false;
  auto with_compress = defaults;
  with_compress.contextMenu.actions.push_back(A::compress);
  // An unknown id yields no entry, and a repeated one is not merged.
  auto repeats = defaults;
  repeats.contextMenu.actions = {A::unknown, A::open, A::open};
  const Labels expanded_tail{"Resize...", "Remove Metadata", "Reveal in Explorer", "Copy Path", "Share...", "Email..."};
  const Labels rest{"Reveal in Explorer", "Copy Path", "Share...", "Email..."};

  struct Case {
    const char* what;
    state::StashItem item;
    const preferences::Preferences* prefs;
    // The item's place among `count` items. Index 0 drops "Move left" and index count - 1 drops
    // "Move right", so 0 of 1 has neither.
    std::size_t index, count;
    // Expanding puts the remaining entries where "More…" stood; those that do not fit the item,
    // such as "Resize..." for notes.bin, stay out.
    bool expanded;
    Labels labels;
  } cases[] = {
      {"png in the middle", png, &defaults, 1, 3, false,
       {"Open", "Convert...", "Move left", "Move right", "Duplicate", "Release", "Delete File", "More…"}},
      {"png in the middle, expanded", png, &defaults, 1, 3, true,
       {"Open", "Convert...", "Move left", "Move right", "Duplicate", "Release", "Delete File", "Resize...",
        "Remove Metadata", "Reveal in Explorer", "Copy Path", "Share...", "Email..."}},
      {"first", png, &defaults, 0, 3, false,
       {"Open", "Convert...", "Move right", "Duplicate", "Release", "Delete File", "More…"}},
      {"last", png, &defaults, 2, 3, false,
       {"Open", "Convert...", "Move left", "Duplicate", "Release", "Delete File", "More…"}},
      {"only", png, &defaults, 0, 1, false, {"Open", "Convert...", "Duplicate", "Release", "Delete File", "More…"}},
      {"no source, no family", plain, &defaults, 1, 3, false,
       {"Open", "Move left", "Move right", "Duplicate", "Release", "More…"}},
      {"no source, no family, expanded", plain, &defaults, 1, 3, true,
       {"Open", "Move left", "Move right", "Duplicate", "Release", "Reveal in Explorer", "Copy Path", "Share...",
        "Email..."}},
      {"folder: compress only when expanded", folder, &defaults, 0, 1, true,
       {"Open", "Duplicate", "Release", "Delete File", "Compress to ZIP", "Reveal in Explorer", "Copy Path",
        "Share...", "Email..."}},
      {"folder: compress when listed", folder, &with_compress, 0, 1, false,
       {"Open", "Duplicate", "Release", "Delete File", "Compress to ZIP", "More…"}},
      {"a folder named .zip never compresses", zip_folder, &with_compress, 0, 1, true,
       {"Open", "Extract", "Duplicate", "Release", "Delete File", "Reveal in Explorer", "Copy Path", "Share...", "Email..."}},
      {"a zip with a source extracts", zip_source, &defaults, 0, 1, false,
       {"Open", "Extract", "Duplicate", "Release", "Delete File", "More…"}},
      {"a zip made in the stash does not", zip_made, &defaults, 0, 1, true,
       {"Open", "Duplicate", "Release", "Reveal in Explorer", "Copy Path", "Share...", "Email..."}},
      {"presets in order", png, &two_presets, 0, 1, false,
       {"Open", "Convert as Web", "Convert as Thumb", "Convert...", "Duplicate", "Release", "Delete File", "More…"}},
      {"showMore off", png, &no_more, 1, 3, false,
       {"Open", "Convert...", "Move left", "Move right", "Duplicate", "Release", "Delete File"}},
      {"no actions", png, &empty_actions, 0, 1, false, {"More…"}},
      {"no actions, no more", png, &empty_no_more, 0, 1, false, {}},
      {"no actions, expanded", png, &empty_actions, 0, 1, true,
       {"Open", "Convert...", "Resize...", "Remove Metadata", "Duplicate", "Release", "Delete File",
        "Reveal in Explorer", "Copy Path", "Share...", "Email..."}},
      {"repeats and unknown", plain, &repeats, 0, 1, false, {"Open", "Open", "More…"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(menu_labels(build_item_menu(c.item, *c.prefs, c.index, c.count, c.expanded)), c.labels) << c.what;
}

TEST(DockMenuModel, EntriesCarryTheirChoices) {
  auto prefs = preferences::Preferences::defaults();
  // The leading space is part of the label and is kept: "Convert as " plus " Web" has two spaces.
  // That keeps the two presets apart by label, and their different formats show that each entry
  // holds its own preset.
  const auto web = preset(" Web", state::ImageFormat::webp);
  const auto web2 = preset("Web", state::ImageFormat::gif);
  prefs.conversion.quickPresets = {web, web2};
  const auto png = with_source(stash_item("p", "pic.png", state::StashItemKind::image));
  const auto entries = build_item_menu(png, prefs, 0, 1, false);
  // Stops here if the menu is too short, since the lines below index up to 3 and call back().
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0], (MenuEntry{"Open", {MenuChoice::Action{A::open}}}));
  EXPECT_EQ(entries[1], (MenuEntry{"Convert as  Web", {MenuChoice::ConvertAs{web}}}));
  EXPECT_EQ(entries[2], (MenuEntry{"Convert as Web", {MenuChoice::ConvertAs{web2}}}));
  EXPECT_EQ(entries[3], (MenuEntry{"Convert...", {MenuChoice::ConvertDialog{}}}));
  EXPECT_EQ(entries.back(), (MenuEntry{"More…", {MenuChoice::More{}}}));
  // Every action label maps back to its own action.
  for (const auto& e : build_item_menu(png, prefs, 1, 3, true)) {
    // Preset and dialog entries hold other choice types, so get_if gives null and they are passed
    // over.
    if (const auto* a = std::get_if<MenuChoice::Action>(&e.choice.value)) {
      EXPECT_EQ(menu_action_from_label(e.label), LabelChoice{*a}) << e.label;
    }
  }
}

// "Clear All" appears, between the other two entries, once the item count is above zero.
TEST(DockMenuModel, DockMenu) {
  using C = MenuChoice::DockCommand;
  EXPECT_EQ(build_dock_menu(0), (std::vector<MenuEntry>{{"Open Settings", {C::openSettings}}, {"Hide", {C::hide}}}));
  EXPECT_EQ(build_dock_menu(1), (std::vector<MenuEntry>{{"Open Settings", {C::openSettings}},
                                                        {"Clear All", {C::clearAll}},
                                                        {"Hide", {C::hide}}}));
}

// Labels match exactly, case included. The one open-ended form is the prefix "Convert as " with
// its trailing space: what follows comes back as text, unchanged and possibly empty, not as a
// preset.
TEST(DockMenuModel, LabelsBack) {
  struct Case {
    const char* label;
    // nullopt means the label is no item entry: "Hide" belongs to the dock menu, and "More..."
    // with three dots is not "More…" with the single ellipsis character.
    std::optional<LabelChoice> choice;
  } cases[] = {
      {"Convert as ", LabelChoice{std::string()}},
      {"Convert as  Web", LabelChoice{std::string(" Web")}},
      {"Convert as", std::nullopt},
      {"open", std::nullopt},
      {"Open", LabelChoice{MenuChoice::Action{A::open}}},
      {"Reveal in Finder", LabelChoice{MenuChoice::Action{A::revealInFolder}}},
      {"Reveal in Explorer", LabelChoice{MenuChoice::Action{A::revealInFolder}}},
      {"Convert...", LabelChoice{MenuChoice::ConvertDialog{}}},
      {"More…", LabelChoice{MenuChoice::More{}}},
      {"More...", std::nullopt},
      {"Hide", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_action_from_label(c.label), c.choice) << c.label;
}

}  // namespace
}  // namespace quorvantel::modules::native_dock
