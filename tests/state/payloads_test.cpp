/*
 * Pins the exact JSON text of the payloads sent out and the rules for those read in. The writing
 * tests compare whole strings, so a renamed, reordered or dropped field fails them. The reading
 * tests go through accepted and refused inputs, where the keyed and the positional form differ in
 * what may be left out.
 */
#include <gtest/gtest.h>

#include <limits>

#include "state/notification_entry.hpp"
#include "state/payloads.hpp"

namespace quorvantel::state {
namespace {

using json::dump;
using json::from_json_text;
using json::to_json;
using json::to_json_value;

// The direct text keeps the field order, while the value form sorts its keys; an absent message is
// written as null in both.
TEST(NotificationEntryJson, TextAndValueForms) {
  NotificationEntry e{.id = "a", .kind = NotificationKind::info, .title = "t", .message = std::nullopt, .at = 5};
  EXPECT_EQ(to_json(e), R"({"id":"a","kind":"info","title":"t","message":null,"at":5})");
  EXPECT_EQ(dump(to_json_value(e)), R"({"at":5,"id":"a","kind":"info","message":null,"title":"t"})");
}

// An object may omit message and may carry unknown keys such as x. An array has neither freedom:
// it needs all five places, with null standing for no message. The time must be present and not
// negative.
TEST(NotificationEntryJson, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"id":"a","kind":"warn","title":"t","at":5})", true},
      {R"({"id":"a","kind":"warn","title":"t","message":null,"at":5})", true},
      {R"({"id":"a","kind":"conversion","title":"t","message":"m","at":5,"x":{}})", true},
      {R"({"id":"a","kind":"Info","title":"t","at":5})", false},
      {R"({"id":"a","kind":"warn","title":"t"})", false},
      {R"({"id":"a","kind":"warn","title":"t","at":-5})", false},
      {R"({"id":"a","kind":"warn","title":1,"at":5})", false},
      {R"(["a","info","t",null,5])", true},
      {R"(["a","info","t",5])", false},
      {R"(["a","info","t",null,5,6])", false},
      {R"(true)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(from_json_text<NotificationEntry>(c.text).has_value(), c.ok) << c.text;
}

TEST(Payloads, GoldenTextForms) {
  // JSON has no number for infinity or NaN, so such a cursor position is written as null.
  const double inf = std::numeric_limits<double>::infinity();
  // The whole number 20.0 keeps its decimal part in the text.
  EXPECT_EQ(ActivationState::to_event("activation-event", {ActivationPhase::dragging, std::nullopt, 10.5, 20.0}),
            (Event{"activation-event", R"({"phase":"dragging","trigger":null,"cursorX":10.5,"cursorY":20.0})"}));
  EXPECT_EQ(to_json(ActivationState{ActivationPhase::activated, preferences::ActivationTriggerKind::clutchKey, inf,
                                    std::numeric_limits<double>::quiet_NaN()}),
            R"({"phase":"activated","trigger":"clutchKey","cursorX":null,"cursorY":null})");
  // An empty name stays an empty string; only an absent message becomes null.
  EXPECT_EQ(to_json(ConversionProgress{"j", 0, 3, "", ConversionPhase::started, std::nullopt, 0}),
            R"({"jobId":"j","completed":0,"total":3,"currentName":"","phase":"started","message":null,"deltaBytes":0})");
  // deltaBytes is signed, so the text can carry a value below zero.
  EXPECT_EQ(to_json(ConversionProgress{"j", 3, 3, "a.png", ConversionPhase::done, "ok", -42}),
            R"({"jobId":"j","completed":3,"total":3,"currentName":"a.png","phase":"done","message":"ok","deltaBytes":-42})");
  EXPECT_EQ(to_json(DockNotification{DockNotificationKind::warn, "t", std::nullopt}),
            R"({"kind":"warn","title":"t","message":null})");
  // Absent fields are written as null and not left out, so all four keys are there even for a
  // default result.
  EXPECT_EQ(to_json(UpdateCheckResult{}), R"({"available":false,"version":null,"date":null,"notes":null})");
  EXPECT_EQ(UpdateDownloadProgress::to_json(10, 20), R"({"downloaded":10,"total":20})");
  EXPECT_EQ(to_json(StashStats{2, 30, "/x"}), R"({"count":2,"totalBytes":30,"stagingRoot":"/x"})");
  EXPECT_EQ(to_json(AccentColor{0, 120, 215}), R"({"r":0,"g":120,"b":215})");
  EXPECT_EQ(ConversionEstimate::to_json(5, 9), R"({"bytes":5,"before":9})");
  EXPECT_EQ(to_json(AppInfo{"0.3.1", "windows"}), R"({"version":"0.3.1","platform":"windows"})");
}

TEST(Payloads, SubmitArgsReading) {
  // The parse result is dereferenced unchecked, so both helpers need valid JSON; only its shape
  // may be wrong.
  auto obj = [](const char* text) { return SubmitArgs::from_json_object(*json::parse(text)); };
  auto arr = [](const char* text) { return SubmitArgs::from_json_array(*json::parse(text)); };
  EXPECT_EQ(*obj(R"({"includeSystemInfo":true,"includePrefs":false,"includeLogs":true,"x":1})"),
            (SubmitArgs{true, false, true}));
  auto missing = obj(R"({"includeSystemInfo":true,"includePrefs":false})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("includeLogs"), std::string::npos);
  // Two fields are missing here, and the error names the one that comes first in field order.
  auto first_missing = obj(R"({"includeLogs":true})");
  ASSERT_FALSE(first_missing);
  EXPECT_NE(first_missing.error().text().find("includeSystemInfo"), std::string::npos);
  EXPECT_EQ(*arr("[true,false,true]"), (SubmitArgs{true, false, true}));
  EXPECT_FALSE(arr("[true,false]"));
  EXPECT_FALSE(arr("[true,false,true,true]"));
  EXPECT_FALSE(arr(R"(["true",false,true])"));
  // Each reader takes its own shape only: an array is refused by the object reader even with three
  // valid flags.
  EXPECT_FALSE(obj("[true,false,true]"));
  EXPECT_FALSE(arr("true"));
}

// A known key given twice is refused, even when its values differ only in content, but repeated
// unknown keys pass, and so do repeats inside a nested object. Only ok is required in an object,
// while an array needs all five places. Leading white space is accepted; text after the closing
// brace is not.
TEST(Payloads, StageResponseReading) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"ok":true,"url":"u"})", true},
      {"  \n{\"ok\":false,\"error\":\"e\",\"message\":null}", true},
      {R"({"url":"u"})", false},
      {R"({"ok":true,"ok":false})", false},
      {R"({"ok":true,"url":"a","url":"b"})", false},
      {R"({"ok":true,"other":1,"other":2})", true},
      {R"({"ok":true,"nested":{"ok":1,"ok":2}})", true},
      {R"({"ok":true} trailing)", false},
      {R"([true,"u",null,null,null])", true},
      {R"([true,"u"])", false},
      {R"("ok")", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StageResponse::from_json_text(c.text).has_value(), c.ok) << c.text;
  auto r = StageResponse::from_json_text(R"({"ok":true,"url":"u"})");
  // The fields the text leaves out must come back as absent, not as empty strings.
  EXPECT_EQ(*r, (StageResponse{true, "u", std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace quorvantel::state
