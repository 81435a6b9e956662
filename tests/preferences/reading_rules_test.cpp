/*
 * Checks how preference records are read: which keys may be absent or null, and which values each
 * key takes. One half derives its checks from a hand-written presence table per record, removing
 * keys, nulling them and passing the record as an array. The other half puts single values into
 * the default tree and compares what the reader held with what was given. Both start from the
 * value form of the defaults, so the one thing changed decides the result.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "preferences/preferences.hpp"

namespace quorvantel::preferences {
namespace {

using json::Value;

// What the settings tree promises about each record's keys, written out independently of
// the field tables so that a wrong `req`/`opt` or a misplaced field shows up here.
struct Presence {
  std::vector<std::string> keys;   // declaration order
  std::set<std::string> required;  // absent: refused
  std::set<std::string> nullable;  // null: not set
};

// For a record whose absent-key values equal its defaults (true of every record in the tree).
template <class G>
void check_presence(const Presence& p) {
  // The default record is both the source of the full JSON value and the expected result whenever
  // an omitted key is filled in.
  const G d{};
  const Value full = json::to_json_value(d);
  // Catches a field added to or dropped from the record without the table following, which the
  // loops over the listed keys would miss. Stopping here also keeps full[key] below to keys that
  // exist.
  ASSERT_EQ(full.size(), p.keys.size());
  const auto read = [](const Value& v) { return json::from_json_value<G>(v); };

  for (const auto& key : p.keys) {
    // Works on a copy, so each key is tested against an otherwise complete record.
    Value without = full;
    without.erase(key);
    auto r = read(without);
    if (p.required.contains(key)) {
      ASSERT_FALSE(r) << G::json_name << " without " << key;
      EXPECT_EQ(r.error().message, "missing field `" + key + "`");
    } else {
      // r holds a record here, and the comparison fails for a refusal as well as for a differing
      // default.
      EXPECT_EQ(r, d) << G::json_name << " without " << key;
    }

    // Null is tested apart from absence because the two differ: showMore may be left out, yet null
    // for it is refused.
    Value nulled = full;
    nulled[key] = nullptr;
    EXPECT_EQ(read(nulled).has_value(), p.nullable.contains(key)) << G::json_name << " with " << key << " null";
  }

  // The first required key in declaration order is the one reported.
  for (const auto& key : p.keys) {
    // Skips optional keys, as they cannot be reported missing. A record without required keys,
    // such as UpdatesSettings, never reaches the check below.
    if (!p.required.contains(key)) continue;
    auto r = read(Value::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "missing field `" + key + "`") << G::json_name;
    break;
  }

  // Arrays: any length from just past the last required key to every key, the rest defaulted.
  std::size_t min = 0;
  // An array gives fields by position, so it can be cut short only after the last required one.
  // DropZoneSettings has ten keys with the fourth as its last required, so min is 4: lengths 4 to
  // 10 are read, 0 to 3 and 11 refused. With no required keys min stays 0 and an empty array is
  // accepted.
  for (std::size_t i = 0; i < p.keys.size(); ++i) {
    if (p.required.contains(p.keys[i])) min = i + 1;
  }
  // Goes one past the number of keys to show that a surplus element is an error and not ignored.
  for (std::size_t len = 0; len <= p.keys.size() + 1; ++len) {
    Value arr = Value::array();
    // The surplus element repeats the first key's value; its content is irrelevant, since the
    // length alone must cause the refusal.
    for (std::size_t i = 0; i < len; ++i) arr.push_back(i < p.keys.size() ? full[p.keys[i]] : full[p.keys[0]]);
    auto r = read(arr);
    if (len >= min && len <= p.keys.size()) {
      EXPECT_EQ(r, d) << G::json_name << " as an array of " << len;
    } else {
      EXPECT_FALSE(r) << G::json_name << " as an array of " << len;
    }
  }

  // The scalar shapes are refused even for records whose keys are all optional; an empty object is
  // not the same as null.
  for (const char* text : {"null", "true", "1", R"("x")"}) {
    EXPECT_FALSE(read(*json::parse(text))) << G::json_name << " as " << text;
  }
}

// Each call lists the keys in declaration order, then the required ones, then the nullable ones.
// The order of the first list matters, because the array checks map positions to keys through it.
TEST(PreferencesReadingRules, PresenceOfEveryKey) {
  check_presence<ActivationPrefs>({{"enabledTriggers", "clutchKey", "dwellEdge", "dwellThresholdMs",
                                    "dragDistanceThreshold", "edgeMarginPx", "suppressInFullscreen"},
                                   {"enabledTriggers", "clutchKey", "dwellEdge", "dwellThresholdMs",
                                    "dragDistanceThreshold", "edgeMarginPx"},
                                   {}});
  check_presence<CompressionSettings>({{"quality", "maxDimension"}, {"quality", "maxDimension"}, {}});
  check_presence<ConversionSettings>({{"defaultImage", "defaultDocument", "quickPresets"},
                                      {"defaultImage", "defaultDocument", "quickPresets"},
                                      {}});
  check_presence<DropZoneSettings>({{"positionMode", "edgeSide", "hideBehavior", "toggleHotkey", "dragInMode",
                                     "edgeDistancePx", "edgeAlignment", "tooltipDelayMs", "quicklookModifier",
                                     "multiSelectModifier"},
                                    {"positionMode", "edgeSide", "hideBehavior", "toggleHotkey"},
                                    {}});
  // Only the two colours accept null. Three required keys at the front mean that arrays of three
  // to nine elements are read.
  check_presence<GeneralSettings>({{"theme", "launchOnStartup", "stashSlotLimit", "reducedMotion", "backgroundOpacity",
                                    "customAccent", "customTint", "customTintStrength", "stashTtlHours"},
                                   {"theme", "launchOnStartup", "stashSlotLimit"},
                                   {"customAccent", "customTint"}});
  check_presence<UpdatesSettings>({{"enabled", "channel", "skippedVersions"}, {}, {}});
  check_presence<ContextMenuSettings>({{"actions", "showMore"}, {}, {}});
  // The tree follows the same rules as its groups: updates and contextMenu may be absent, the five
  // groups before them may not.
  check_presence<Preferences>({{"activation", "compression", "conversion", "dropZone", "general", "updates",
                                "contextMenu"},
                               {"activation", "compression", "conversion", "dropZone", "general"},
                               {}});
}

// Values at one place of the default tree: widths, enumerations, lists, colours, unknown keys.
TEST(PreferencesReadingRules, ValuesByKey) {
  // Rows sit on both sides of a limit where there is one: quality takes 255 but not 256, and
  // 4294967295 is the last 32-bit count. Integer keys refuse 400.0 although it is whole, while
  // float keys accept the integer -3 and hold -3.0. A float key refuses 1e39, which is beyond the
  // largest 32-bit float, but 2.5 for an opacity passes because no range is applied. The key
  // edgeSide under activation belongs to another group, so there it counts as unknown and is
  // tolerated.
  struct Case {
    const char* pointer;
    const char* value;
    bool ok;
    // Needed where reading changes the form: 0.3 is held as 0.30000001192092896, and the array
    // [90,100] becomes an object with named keys.
    const char* held = nullptr;  // the value form there when not the value given; "": not compared
  } cases[] = {
      {"/activation/dwellThresholdMs", "18446744073709551615", true},
      {"/activation/dwellThresholdMs", "1500.5", false},
      {"/activation/dwellThresholdMs", "400.0", false},
      {"/activation/dwellThresholdMs", "-1", false},
      {"/activation/dragDistanceThreshold", "-3", true, "-3.0"},
      {"/activation/dragDistanceThreshold", "\"5\"", false},
      {"/activation/enabledTriggers", "[]", true},
      {"/activation/enabledTriggers", R"(["dwellEdge","dwellEdge"])", true},
      {"/activation/enabledTriggers", R"("clutchKey")", false},
      {"/activation/enabledTriggers", R"(["clutchKey",3])", false},
      {"/activation/clutchKey", R"("")", true},
      {"/activation/edgeSide", R"({"bad":[1]})", true, ""},
      {"/compression/quality", "255", true},
      {"/compression/quality", "256", false},
      {"/compression/quality", "-1", false},
      {"/compression/quality", "80.0", false},
      {"/compression/maxDimension", "4294967295", true},
      {"/compression/maxDimension", "4294967296", false},
      {"/compression", "[90,100]", true, R"({"quality":90,"maxDimension":100})"},
      {"/conversion/quickPresets", "null", false},
      {"/conversion/defaultImage", R"({"type":"document","format":"html"})", true},
      {"/conversion/quickPresets", R"([{"id":"a","label":"A","kind":["document","html"]}])", true,
       R"([{"id":"a","label":"A","kind":{"type":"document","format":"html"},"sourceExtensions":[]}])"},
      {"/dropZone/tooltipDelayMs", "0", true},
      {"/dropZone/tooltipDelayMs", "4294967296", false},
      {"/dropZone/quicklookModifier", R"("none")", true},
      {"/dropZone/multiSelectModifier", R"("none")", false},
      {"/dropZone/positionMode", R"({"cursor":null})", true, R"("cursor")"},
      {"/dropZone/positionMode", R"("Edge")", false},
      {"/dropZone/positionMode", R"({"edge":1})", false},
      {"/dropZone/positionMode", R"({"edge":null,"cursor":null})", false},
      {"/dropZone/edgeDistancePx", "-5", true, "-5.0"},
      {"/general/customAccent", "[0,120,215]", true},
      {"/general/customTint", "[255,255,255]", true},
      {"/general/customAccent", "[0,120]", false},
      {"/general/customAccent", "[0,120,215,255]", false},
      {"/general/customAccent", "[]", false},
      {"/general/customAccent", "[0,120,256]", false},
      {"/general/customAccent", "[0,1.5,0]", false},
      {"/general/customAccent", "[0,-1,0]", false},
      {"/general/customAccent", R"("#0078d7")", false},
      {"/general/customTint", R"({"r":0,"g":0,"b":0})", false},
      {"/general/customTint", "5", false},
      {"/general/backgroundOpacity", "1", true, "1.0"},
      {"/general/backgroundOpacity", "2.5", true},
      {"/general/backgroundOpacity", "-1", true, "-1.0"},
      {"/general/backgroundOpacity", "1e39", false},
      {"/general/customTintStrength", "0.3", true, "0.30000001192092896"},
      {"/general/stashTtlHours", "0", true},
      {"/general/stashTtlHours", "24.5", false},
      {"/general/stashSlotLimit", "0", true},
      {"/general/theme", "null", false},
      {"/general/reducedMotion", "null", false},
      {"/updates", "null", false},
      {"/updates", "{}", true, R"({"enabled":true,"channel":"stable","skippedVersions":[]})"},
      {"/updates", "[false]", true, R"({"enabled":false,"channel":"stable","skippedVersions":[]})"},
      {"/updates", "[true,\"stable\",[],1]", false},
      {"/updates/enabled", "1", false},
      {"/updates/enabled", R"("true")", false},
      {"/updates/channel", R"("Beta")", false},
      {"/updates/channel", R"({"beta":null})", true, R"("beta")"},
      {"/updates/skippedVersions", R"(["1.0",1])", false},
      {"/updates/skippedVersions", R"(["1.0","1.0",""])", true},
      {"/contextMenu", "[]", true, ""},
      {"/contextMenu", R"([[],true,1])", false},
      {"/contextMenu/actions", R"(["open","teleport","copyPath"])", true, R"(["open","unknown","copyPath"])"},
      {"/contextMenu/actions", "[]", true},
      {"/contextMenu/actions", "[3]", false},
      {"/contextMenu/actions", "null", false},
      {"/contextMenu/actions", R"("open")", false},
      {"/contextMenu/actions", R"({"open":null})", false},
      {"/contextMenu/showMore", "1", false},
      {"/someFutureGroup", R"({"x":[null]})", true, ""},
  };
  for (const auto& c : cases) {
    // A fresh tree per row keeps one row's edit from affecting the next.
    Value tree = Preferences::defaults().to_json_value();
    const json::Value::json_pointer where(c.pointer);
    // Indexing by pointer creates a missing last key, which is how the rows with unknown keys get
    // into the tree.
    tree[where] = *json::parse(c.value);
    auto r = Preferences::from_json_value(tree);
    // The stream expression reads the error only when r holds none of the expected value, so it is
    // valid for either outcome.
    ASSERT_EQ(r.has_value(), c.ok) << c.pointer << " = " << c.value << (r ? "" : " -> " + r.error().text());
    // Refused rows have nothing to compare, and an empty held text marks accepted rows whose
    // result is not checked.
    if (!r || (c.held && *c.held == '\0')) continue;
    // The value form shows what was held, floats at their width.
    const char* want = c.held ? c.held : c.value;
    // Parsing and dumping the expected text again puts both sides in the same key order and number
    // style, so the table may write quality before maxDimension.
    EXPECT_EQ(json::dump(r->to_json_value()[where]), json::dump(*json::parse(want))) << c.pointer << " = " << c.value;
  }
}

// The key enabled comes first as false and again as true; the result is true, and the key between
// them does not disturb it.
TEST(PreferencesReadingRules, RepeatedKeyKeepsItsLastValue) {
  auto v = json::parse(R"({"enabled":false,"channel":"beta","enabled":true})");
  ASSERT_TRUE(v);
  auto r = json::from_json_value<UpdatesSettings>(*v);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->enabled);
}

}  // namespace
}  // namespace quorvantel::preferences
