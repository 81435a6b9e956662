/*
 * Turns the settings' key texts into HookKeys. A text is cut at each plus sign, and each non-empty
 * piece goes through one lookup, which takes letters, digits, numpad digits and function keys by
 * arithmetic on the enum and the rest from a table. Parsing and the unknown-key check share that
 * cutting and lookup, so they agree on which pieces are known. Nothing here keeps state between
 * calls.
 */
#include "modules/activation/engine/keys.hpp"

#include <array>
#include <utility>

namespace quorvantel::modules::activation::engine {
namespace {

// One exact, case-sensitive spelling and its key; several spellings may share a key, as Alt and
// AltLeft do.
struct Entry {
  std::string_view name;
  KeyName key;
};

// Letters, digits and function keys follow from their names; these are the rest.
constexpr std::array kNamed{
    Entry{"Alt", KeyName::AltLeft},
    Entry{"AltLeft", KeyName::AltLeft},
    Entry{"AltGr", KeyName::AltRight},
    Entry{"AltRight", KeyName::AltRight},
    Entry{"ControlLeft", KeyName::ControlLeft},
    Entry{"ControlRight", KeyName::ControlRight},
    Entry{"ShiftLeft", KeyName::ShiftLeft},
    Entry{"ShiftRight", KeyName::ShiftRight},
    Entry{"MetaLeft", KeyName::MetaLeft},
    Entry{"MetaRight", KeyName::MetaRight},
    Entry{"CapsLock", KeyName::CapsLock},
    Entry{"Escape", KeyName::Escape},
    Entry{"Enter", KeyName::Enter},
    Entry{"Return", KeyName::Enter},
    Entry{"Space", KeyName::Space},
    Entry{"Tab", KeyName::Tab},
    Entry{"Backspace", KeyName::Backspace},
    Entry{"ContextMenu", KeyName::ContextMenu},
    Entry{"ArrowUp", KeyName::ArrowUp},
    Entry{"ArrowDown", KeyName::ArrowDown},
    Entry{"ArrowLeft", KeyName::ArrowLeft},
    Entry{"ArrowRight", KeyName::ArrowRight},
    Entry{"Home", KeyName::Home},
    Entry{"End", KeyName::End},
    Entry{"PageUp", KeyName::PageUp},
    Entry{"PageDown", KeyName::PageDown},
    Entry{"Insert", KeyName::Insert},
    Entry{"Delete", KeyName::Delete},
    Entry{"PrintScreen", KeyName::PrintScreen},
    Entry{"ScrollLock", KeyName::ScrollLock},
    Entry{"Pause", KeyName::Pause},
    Entry{"NumLock", KeyName::NumLock},
    Entry{"Minus", KeyName::Minus},
    Entry{"Equal", KeyName::Equal},
    Entry{"BracketLeft", KeyName::BracketLeft},
    Entry{"BracketRight", KeyName::BracketRight},
    Entry{"Backslash", KeyName::Backslash},
    Entry{"Semicolon", KeyName::Semicolon},
    Entry{"Quote", KeyName::Quote},
    Entry{"Backquote", KeyName::Backquote},
    Entry{"Comma", KeyName::Comma},
    Entry{"Period", KeyName::Period},
    Entry{"Slash", KeyName::Slash},
    Entry{"IntlBackslash", KeyName::IntlBackslash},
    Entry{"NumpadAdd", KeyName::NumpadAdd},
    Entry{"NumpadSubtract", KeyName::NumpadSubtract},
    Entry{"NumpadMultiply", KeyName::NumpadMultiply},
    Entry{"NumpadDivide", KeyName::NumpadDivide},
    Entry{"NumpadDecimal", KeyName::NumpadDecimal},
    Entry{"NumpadEnter", KeyName::NumpadEnter},
};

// Relies on the letters, the digits, the numpad digits and F1 to F24 each standing in unbroken
// order in KeyName; a value put between them would shift the names after it. Callers check the
// range first.
constexpr KeyName offset(KeyName first, int by) { return static_cast<KeyName>(std::to_underlying(first) + by); }

// "F1".."F24" without leading zeros.
std::optional<KeyName> function_key(std::string_view digits) {
  // Refusing a leading 0 keeps F05 from passing as F5.
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  // Keeps the offset inside the function keys: F12 gives F1 + 11, while F25 would land on AltLeft.
  if (n < 1 || n > 24) return std::nullopt;
  return offset(KeyName::F1, n - 1);
}

// Takes exactly one character in lo..hi, so KeyC gives KeyA + 2 and KeyAB gives nothing.
std::optional<KeyName> single(std::string_view rest, char lo, char hi, KeyName first) {
  if (rest.size() != 1 || rest[0] < lo || rest[0] > hi) return std::nullopt;
  return offset(first, rest[0] - lo);
}

std::optional<KeyName> lookup(std::string_view name) {
  if (name.starts_with("Key")) return single(name.substr(3), 'A', 'Z', KeyName::KeyA);
  if (name.starts_with("Digit")) return single(name.substr(5), '0', '9', KeyName::Digit0);
  // The length test lets names such as NumpadAdd go on to the table; Numpad5 has seven characters
  // and is settled here.
  if (name.starts_with("Numpad") && name.size() == 7) return single(name.substr(6), '0', '9', KeyName::Numpad0);
  if (name.starts_with("F") && name.size() <= 3) return function_key(name.substr(1));
  for (const auto& entry : kNamed) {
    if (entry.name == name) return entry.key;
  }
  return std::nullopt;
}

// Calls fn on the non-empty pieces from left to right. With no plus left, find gives npos, substr
// takes the whole rest, and the loop ends after that piece.
template <class Fn>
void for_each_piece(std::string_view text, Fn&& fn) {
  while (true) {
    const auto plus = text.find('+');
    const auto piece = text.substr(0, plus);
    if (!piece.empty()) fn(piece);
    if (plus == std::string_view::npos) return;
    text.remove_prefix(plus + 1);
  }
}

}  // namespace

std::optional<HookKey> key_from_code_name(std::string_view name) {
  if (auto key = lookup(name)) return HookKey::named(*key);
  return std::nullopt;
}

std::vector<HookKey> parse_key_combination(std::string_view text) {
  std::vector<HookKey> keys;
  bool unknown = false;
  for_each_piece(text, [&](std::string_view piece) {
    if (auto key = key_from_code_name(piece)) {
      keys.push_back(*key);
    } else {
      unknown = true;
    }
  });
  // Done after the whole text is walked, so ControlLeft+Foo gives an empty list wherever the bad
  // piece stands.
  if (unknown) keys.clear();
  return keys;
}

// An empty text has no pieces and gives false, though it parses to an empty list as well; this
// tells the two cases apart.
bool names_unknown_key(std::string_view text) {
  bool unknown = false;
  for_each_piece(text, [&](std::string_view piece) { unknown = unknown || !key_from_code_name(piece); });
  return unknown;
}

}  // namespace quorvantel::modules::activation::engine
