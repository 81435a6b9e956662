/*
 * Checks how key code names become HookKey values and how names joined by plus signs become a
 * combination. Tables of good and near-miss names pin down the single-name lookup, and the
 * combination tests build on it, since one name the lookup refuses voids the whole text. The last
 * test ties the lookup to the JSON list used by the settings page, so a key added on one side only
 * makes it fail.
 */
#include "modules/activation/engine/keys.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json/value.hpp"

namespace quorvantel::modules::activation::engine {
namespace {

HookKey k(KeyName n) { return HookKey::named(n); }

struct NameCase {
  const char* name;
  KeyName key;
};

// Several names may lead to one key, as Alt and AltLeft or Enter and Return do. Numbered families
// are probed at their ends, and F9, F10, F12 and F13 also cover the step to two digits and the
// middle of the range.
TEST(KeyNames, EveryRecordedNameMapsToItsKey) {
  const std::vector<NameCase> cases{
      {"Alt", KeyName::AltLeft},          {"AltLeft", KeyName::AltLeft},
      {"AltGr", KeyName::AltRight},       {"AltRight", KeyName::AltRight},
      {"CapsLock", KeyName::CapsLock},    {"ControlLeft", KeyName::ControlLeft},
      {"ControlRight", KeyName::ControlRight}, {"Escape", KeyName::Escape},
      {"F1", KeyName::F1},                {"F9", KeyName::F9},
      {"F10", KeyName::F10},              {"F12", KeyName::F12},
      {"F13", KeyName::F13},              {"F24", KeyName::F24},
      {"MetaLeft", KeyName::MetaLeft},    {"MetaRight", KeyName::MetaRight},
      {"Enter", KeyName::Enter},          {"Return", KeyName::Enter},
      {"ShiftLeft", KeyName::ShiftLeft},  {"ShiftRight", KeyName::ShiftRight},
      {"Space", KeyName::Space},          {"Tab", KeyName::Tab},
      {"Digit0", KeyName::Digit0},        {"Digit9", KeyName::Digit9},
      {"KeyA", KeyName::KeyA},            {"KeyS", KeyName::KeyS},
      {"KeyZ", KeyName::KeyZ},            {"ArrowUp", KeyName::ArrowUp},
      {"ArrowDown", KeyName::ArrowDown},  {"ArrowLeft", KeyName::ArrowLeft},
      {"ArrowRight", KeyName::ArrowRight}, {"Home", KeyName::Home},
      {"End", KeyName::End},              {"PageUp", KeyName::PageUp},
      {"PageDown", KeyName::PageDown},    {"Insert", KeyName::Insert},
      {"Delete", KeyName::Delete},        {"Backspace", KeyName::Backspace},
      {"Minus", KeyName::Minus},          {"Equal", KeyName::Equal},
      {"BracketLeft", KeyName::BracketLeft}, {"BracketRight", KeyName::BracketRight},
      {"Backslash", KeyName::Backslash},  {"Semicolon", KeyName::Semicolon},
      {"Quote", KeyName::Quote},          {"Backquote", KeyName::Backquote},
      {"Comma", KeyName::Comma},          {"Period", KeyName::Period},
      {"Slash", KeyName::Slash},          {"IntlBackslash", KeyName::IntlBackslash},
      {"Numpad0", KeyName::Numpad0},      {"Numpad9", KeyName::Numpad9},
      {"NumpadAdd", KeyName::NumpadAdd},  {"NumpadSubtract", KeyName::NumpadSubtract},
      {"NumpadMultiply", KeyName::NumpadMultiply}, {"NumpadDivide", KeyName::NumpadDivide},
      {"NumpadDecimal", KeyName::NumpadDecimal}, {"NumpadEnter", KeyName::NumpadEnter},
      {"PrintScreen", KeyName::PrintScreen}, {"ScrollLock", KeyName::ScrollLock},
      {"Pause", KeyName::Pause},          {"NumLock", KeyName::NumLock},
      {"ContextMenu", KeyName::ContextMenu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(key_from_code_name(c.name), k(c.key));
  }
}

TEST(KeyNames, NamesOutsideTheTableYieldNoKey) {
  // Near misses of the valid forms: a bare prefix, a lower-case letter, one character too many, a
  // leading zero as in F01, numbers just out of range as in F0 and F25, wrong case, and stray
  // spaces. The lookup is exact and does not trim or fold case.
  for (const char* name : {"", "Key", "Keys", "Keya", "KeyAB", "Digit", "Digit10", "F0", "F01", "F25", "F",
                           "shiftleft", "SHIFTLEFT", " ShiftLeft", "ShiftLeft ", "Numpad", "Numpad10", "Ctrl",
                           "OSLeft", "Fn"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(key_from_code_name(name), std::nullopt);
  }
}

TEST(KeyNames, LettersAndDigitsAreDistinctKeys) {
  EXPECT_NE(key_from_code_name("KeyA"), key_from_code_name("KeyB"));
  EXPECT_NE(key_from_code_name("Digit0"), key_from_code_name("Numpad0"));
  // Keys without a name are told apart by their number alone, so equal numbers must compare equal.
  EXPECT_NE(HookKey::unnamed(7), HookKey::unnamed(8));
  EXPECT_EQ(HookKey::unnamed(7), HookKey::unnamed(7));
}

struct ComboCase {
  const char* text;
  std::vector<HookKey> keys;
};

// Order and duplicates are kept, and empty pieces between or around plus signs are skipped. Spaces
// are not: "ControlLeft + KeyS" splits into "ControlLeft " and " KeyS", neither of which is a
// known name, so the result is empty.
TEST(KeyCombination, ParsesKnownPiecesInOrderAndRefusesUnknownOnes) {
  const std::vector<ComboCase> cases{
      {"ControlLeft+ShiftLeft+KeyS", {k(KeyName::ControlLeft), k(KeyName::ShiftLeft), k(KeyName::KeyS)}},
      {"ShiftLeft", {k(KeyName::ShiftLeft)}},
      {"KeyS+KeyS", {k(KeyName::KeyS), k(KeyName::KeyS)}},
      {"+ShiftLeft++KeyA+", {k(KeyName::ShiftLeft), k(KeyName::KeyA)}},
      {"ControlLeft+ShiftLeft+ArrowUp", {k(KeyName::ControlLeft), k(KeyName::ShiftLeft), k(KeyName::ArrowUp)}},
      {"", {}},
      {"+", {}},
      // One unknown piece empties the whole combination instead of firing on the rest.
      {"controlleft+KeyS", {}},
      {"ControlLeft+ShiftLeft+Hyper", {}},
      {"ControlLeft + KeyS", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_key_combination(c.text), c.keys);
  }
}

// An empty text and one with an unknown piece both parse to no keys; this check is what tells them
// apart. "ShiftLeft++" has only empty extra pieces and passes, while the single space after the
// plus in "ShiftLeft+ " counts as an unknown name.
TEST(KeyCombination, TellsWhetherAPieceIsUnknown) {
  EXPECT_FALSE(names_unknown_key("ControlLeft+ShiftLeft+KeyS"));
  EXPECT_FALSE(names_unknown_key(""));
  EXPECT_FALSE(names_unknown_key("ShiftLeft++"));
  EXPECT_TRUE(names_unknown_key("controlleft+KeyS"));
  EXPECT_TRUE(names_unknown_key("ShiftLeft+ "));
}

// The settings page records only the codes of this list; each must name a key here, and every
// key must be in it, so the page and the engine cannot drift apart.
TEST(KeyNames, ThePageRecordsExactlyTheKeysTheEngineReads) {
  std::ifstream in(QV_FIXTURES_DIR "/../../web/src/keys/engine-codes.json");
  ASSERT_TRUE(in) << "web/src/keys/engine-codes.json not found";
  std::stringstream text;
  text << in.rdbuf();
  const auto codes = json::parse(text.str());
  ASSERT_TRUE(codes && codes->is_array());
  std::set<HookKey> keys;
  for (const auto& code : *codes) {
    ASSERT_TRUE(code.is_string());
    const auto name = code.get<std::string>();
    SCOPED_TRACE(name);
    const auto key = key_from_code_name(name);
    ASSERT_TRUE(key.has_value());
    // Aliases are fine for the lookup but not in this list: with both Alt and AltLeft in it, the
    // second insert would find its key already there.
    EXPECT_TRUE(keys.insert(*key).second) << "two codes for one key";
  }
  // Uses the value of NumpadEnter as the number of named keys. That holds only while it is the
  // last one and the values run from 1 without gaps, so a key added after it needs a change here
  // as well as in the JSON list.
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(KeyName::NumpadEnter));
}

}  // namespace
}  // namespace quorvantel::modules::activation::engine
