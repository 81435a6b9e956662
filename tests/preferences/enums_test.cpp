/*
 * Pins how the preference enumerations are read from JSON and written back. An enumerator may be
 * given as its exact name or as an object with that name as the single key and null as its value.
 * Most types refuse an unlisted name, while context menu actions turn it into an unknown entry, so
 * a list with such an entry keeps its length. The tests compare reading, text writing and the JSON
 * value form with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::preferences {
namespace {

using json::from_json_text;
using json::to_json;

// Tells whether the text is accepted, for cases where the value held does not matter.
template <class E>
bool reads(std::string_view text) {
  return from_json_text<E>(text).has_value();
}

TEST(PreferenceEnums, ThemeModeAcceptsOnlyExactNameOrUnitObject) {
  // Case and surrounding spaces count, and the object form needs exactly one key with null, so an
  // empty object and one with two valid names both fail.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"("light")", true},          {R"("Light")", false},          {R"("LIGHT")", false},
      {R"(" light")", false},        {R"("light ")", false},         {R"({"light":null})", true},
      {R"({"light":true})", false},  {R"({"light":{}})", false},     {R"({"light":"x"})", false},
      {R"({})", false},              {R"({"light":null,"dark":null})", false},
      {R"({"Light":null})", false},  {"1", false},                   {"true", false},
      {"null", false},               {R"(["light"])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reads<ThemeMode>(c.text), c.ok) << c.text;
  EXPECT_EQ(*from_json_text<ThemeMode>(R"({"light":null})"), ThemeMode::light);
}

TEST(PreferenceEnums, NoneBelongsToQuickLookOnly) {
  EXPECT_EQ(*from_json_text<QuickLookModifier>(R"("none")"), QuickLookModifier::none);
  EXPECT_FALSE(reads<MultiSelectModifier>(R"("none")"));
  EXPECT_EQ(*from_json_text<MultiSelectModifier>(R"("command")"), MultiSelectModifier::command);
}

TEST(PreferenceEnums, UnknownActionIdsReadAsUnknownAndWriteBackSo) {
  // Duplicates and order are kept. Names compare by case, so "Open" becomes unknown just as
  // "teleport" does: five entries in, five out.
  auto list = from_json_text<std::vector<ContextMenuActionId>>(R"(["open","open","teleport","Open","unknown"])");
  ASSERT_TRUE(list);
  EXPECT_EQ(to_json(*list), R"(["open","open","unknown","unknown","unknown"])");
  EXPECT_EQ(*from_json_text<ContextMenuActionId>(R"({"teleport":null})"), ContextMenuActionId::unknown);
  // The fallback covers unlisted names, not wrong shapes: a payload other than null or a bare
  // number is still an error.
  EXPECT_FALSE(reads<ContextMenuActionId>(R"({"teleport":1})"));
  EXPECT_FALSE(reads<ContextMenuActionId>("3"));
}

TEST(PreferenceEnums, TriggerListsFailWhole) {
  EXPECT_TRUE(from_json_text<std::vector<ActivationTriggerKind>>("[]")->empty());
  // One bad element refuses the list rather than being skipped, and a lone name is not taken as a
  // list of one.
  EXPECT_FALSE(reads<std::vector<ActivationTriggerKind>>(R"(["clutchKey",3])"));
  EXPECT_FALSE(reads<std::vector<ActivationTriggerKind>>(R"("clutchKey")"));
}

TEST(PreferenceEnums, EveryNameRoundTrips) {
  // The generic lambda takes the enumeration from the vector's element type. Besides reading the
  // text back, it requires the direct text writer and the dumped value form to agree.
  auto check = [](auto values) {
    for (auto v : values) {
      const std::string text = to_json(v);
      auto back = from_json_text<decltype(v)>(text);
      // Leaves just this lambda call on failure, before back is dereferenced; the later groups
      // still run.
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(*back, v) << text;
      EXPECT_EQ(json::dump(json::to_json_value(v)), text);
    }
  };
  check(std::vector{ThemeMode::system, ThemeMode::light, ThemeMode::dark});
  check(std::vector{HideBehavior::autoHide, HideBehavior::peek});
  check(std::vector{EdgeAlignment::start, EdgeAlignment::center, EdgeAlignment::end});
  check(std::vector{ScreenEdge::top, ScreenEdge::bottom, ScreenEdge::left, ScreenEdge::right});
  check(std::vector{ContextMenuActionId::moveRight, ContextMenuActionId::unknown});
}

}  // namespace
}  // namespace quorvantel::preferences
