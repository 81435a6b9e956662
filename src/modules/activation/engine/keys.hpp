#pragma once
// Physical keys and the key-combination texts of the settings ("ControlLeft+ShiftLeft+KeyS").
// Names are the W3C `code` values the settings page records; they are matched exactly.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvantel::modules::activation::engine {

enum class KeyName : std::uint8_t {
  unnamed,
  // clang-format off
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24,
  AltLeft, AltRight, ControlLeft, ControlRight, ShiftLeft, ShiftRight, MetaLeft, MetaRight,
  CapsLock, Escape, Enter, Space, Tab, Backspace, ContextMenu,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  Home, End, PageUp, PageDown, Insert, Delete,
  PrintScreen, ScrollLock, Pause, NumLock,
  Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote,
  Comma, Period, Slash, IntlBackslash,
  Numpad0, Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9,
  NumpadAdd, NumpadSubtract, NumpadMultiply, NumpadDivide, NumpadDecimal, NumpadEnter,
  // clang-format on
};

// A key as the input hook reports it: a named key, or an unnamed one with its numeric code
// (two unnamed keys are equal only when their codes are).
struct HookKey {
  KeyName name = KeyName::unnamed;
  std::uint32_t code = 0;

  static constexpr HookKey named(KeyName n) { return {n, 0}; }
  static constexpr HookKey unnamed(std::uint32_t c) { return {KeyName::unnamed, c}; }
  auto operator<=>(const HookKey&) const = default;
};

std::optional<HookKey> key_from_code_name(std::string_view name);

// The keys of a combination in text order, duplicates kept; empty pieces ("++", a "+" at
// either end) are skipped. A combination that names an unknown key is empty as a whole: the
// known keys alone would fire on a different chord.
std::vector<HookKey> parse_key_combination(std::string_view text);

// True when some non-empty piece of the text names no key.
bool names_unknown_key(std::string_view text);

}  // namespace quorvantel::modules::activation::engine
