/*
 * Fixes the default preferences in both JSON forms, literal by literal. The text form writes keys
 * in declaration order, while the value form sorts them by name and holds floats as doubles. The
 * group constants are checked one at a time and then joined into the expected text of the whole
 * tree. The last tests read both forms back and check which path an error reports. A changed
 * default therefore shows up in its group, in the tree and in the value form.
 */
#include <gtest/gtest.h>

#include <string>

#include "preferences/preferences.hpp"

namespace quorvantel::preferences {
namespace {

using json::dump;
using json::to_json;

// These literals are compared byte for byte, so key order, the absence of spaces and the ".0" on
// whole floats are part of the expectation.
constexpr const char* kActivation =
    R"({"enabledTriggers":["clutchKey"],"clutchKey":"ShiftLeft","dwellEdge":"bottom","dwellThresholdMs":400,)"
    R"("dragDistanceThreshold":5.0,"edgeMarginPx":120.0,"suppressInFullscreen":true})";
constexpr const char* kCompression = R"({"quality":80,"maxDimension":1920})";
constexpr const char* kConversion =
    R"({"defaultImage":{"type":"image","format":"webp","quality":85,"maxDimension":null},)"
    R"("defaultDocument":{"type":"document","format":"markdown"},"quickPresets":[]})";
constexpr const char* kDropZone =
    R"({"positionMode":"edge","edgeSide":"bottom","hideBehavior":"autoHide","toggleHotkey":"ControlLeft+ShiftLeft+KeyS",)"
    R"("dragInMode":"move","edgeDistancePx":12.0,"edgeAlignment":"center","tooltipDelayMs":300,)"
    R"("quicklookModifier":"shift","multiSelectModifier":"shift"})";
// Unset colours are written as null rather than left out, and 0.94 and 0.18 appear in their short
// float form.
constexpr const char* kGeneral =
    R"({"theme":"system","launchOnStartup":false,"stashSlotLimit":20,"reducedMotion":false,"backgroundOpacity":0.94,)"
    R"("customAccent":null,"customTint":null,"customTintStrength":0.18,"stashTtlHours":24})";
constexpr const char* kUpdates = R"({"enabled":true,"channel":"stable","skippedVersions":[]})";
constexpr const char* kContextMenu =
    R"({"actions":["open","convert","extract","moveLeft","moveRight","duplicate","release","deleteFile"],)"
    R"("showMore":true})";

TEST(PreferencesDefaults, TextFormOfEachGroup) {
  const auto d = Preferences::defaults();
  EXPECT_EQ(to_json(d.activation), kActivation);
  EXPECT_EQ(to_json(d.compression), kCompression);
  EXPECT_EQ(to_json(d.conversion), kConversion);
  EXPECT_EQ(to_json(d.dropZone), kDropZone);
  EXPECT_EQ(to_json(d.general), kGeneral);
  EXPECT_EQ(to_json(d.updates), kUpdates);
  EXPECT_EQ(to_json(d.contextMenu), kContextMenu);
}

TEST(PreferencesDefaults, TextFormOfTheTree) {
  std::string out;
  // write_json is given an empty string here, so the result holds the tree and nothing before it.
  Preferences::defaults().write_json(out);
  // The groups follow their declaration order, with contextMenu last; the sorted value form below
  // places it third.
  EXPECT_EQ(out, std::string(R"({"activation":)") + kActivation + R"(,"compression":)" + kCompression +
                     R"(,"conversion":)" + kConversion + R"(,"dropZone":)" + kDropZone + R"(,"general":)" + kGeneral +
                     R"(,"updates":)" + kUpdates + R"(,"contextMenu":)" + kContextMenu + "}");
}

// Storing a float such as 0.94 in a double exposes its nearest 32-bit value, 0.9399999976158142.
// Values that a float holds exactly, such as 12.0, look the same in both forms.
TEST(PreferencesDefaults, ValueFormKeepsStoredOrderAndWidensFloats) {
  EXPECT_EQ(
      dump(Preferences::defaults().to_json_value()),
      R"({"activation":{"clutchKey":"ShiftLeft","dragDistanceThreshold":5.0,"dwellEdge":"bottom","dwellThresholdMs":400,)"
      R"("edgeMarginPx":120.0,"enabledTriggers":["clutchKey"],"suppressInFullscreen":true},)"
      R"("compression":{"maxDimension":1920,"quality":80},)"
      R"("contextMenu":{"actions":["open","convert","extract","moveLeft","moveRight","duplicate","release","deleteFile"],)"
      R"("showMore":true},)"
      R"("conversion":{"defaultDocument":{"format":"markdown","type":"document"},)"
      R"("defaultImage":{"format":"webp","maxDimension":null,"quality":85,"type":"image"},"quickPresets":[]},)"
      R"("dropZone":{"dragInMode":"move","edgeAlignment":"center","edgeDistancePx":12.0,"edgeSide":"bottom",)"
      R"("hideBehavior":"autoHide","multiSelectModifier":"shift","positionMode":"edge","quicklookModifier":"shift",)"
      R"("toggleHotkey":"ControlLeft+ShiftLeft+KeyS","tooltipDelayMs":300},)"
      R"("general":{"backgroundOpacity":0.9399999976158142,"customAccent":null,"customTint":null,)"
      R"("customTintStrength":0.18000000715255737,"launchOnStartup":false,"reducedMotion":false,"stashSlotLimit":20,)"
      R"("stashTtlHours":24,"theme":"system"},)"
      R"("updates":{"channel":"stable","enabled":true,"skippedVersions":[]}})");
}

TEST(PreferencesDefaults, BothFormsReadBack) {
  const auto d = Preferences::defaults();
  std::string text;
  d.write_json(text);
  // Equality with d also covers the floats: the short text 0.94 has to parse to the same float
  // that the widened double narrows back to.
  EXPECT_EQ(json::from_json_text<Preferences>(text), d);
  EXPECT_EQ(Preferences::from_json_value(d.to_json_value()), d);
}

// One bad key in one group refuses the whole tree; the error says where.
TEST(PreferencesRead, FirstErrorNamesItsPath) {
  // Both edits are invalid on their own: a negative number for an unsigned limit and a channel
  // name that is not listed.
  auto v = Preferences::defaults().to_json_value();
  v["general"]["stashSlotLimit"] = -1;
  v["updates"]["channel"] = "nightly";
  auto r = Preferences::from_json_value(v);
  ASSERT_FALSE(r);
  // The general group comes before updates, so its error is the one reported, as a dotted path
  // from the root.
  EXPECT_EQ(r.error().path, "general.stashSlotLimit");
}

}  // namespace
}  // namespace quorvantel::preferences
