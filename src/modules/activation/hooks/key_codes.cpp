/*
 * Translates platform key codes to named keys and back through one table, where each row ties a
 * name to its evdev code, Windows scan code and virtual key. A code without a row still yields a
 * key: it becomes an unnamed one that carries the number, so two unknown keys from the same source
 * stay distinct. The Windows entry point picks the scan code or the virtual key route, and the two
 * reverse functions search the same rows by name or unpack the carried number.
 */
#include "modules/activation/hooks/key_codes.hpp"

#include <array>

namespace quorvantel::modules::activation::hooks {
namespace {

using engine::HookKey;
using engine::KeyName;

// Puts the E0 prefix in the high byte, so keys that share a low byte stay apart: 0x1C is Enter,
// 0xE01C is NumpadEnter.
constexpr std::uint32_t kExtended = 0xE000;
// Marks an unnamed key's number as a virtual key. The bit lies above the largest scan value,
// 0xE0FF, so unnamed virtual key 0xFF, stored as 0x100FF, cannot be confused with scan code 0xFF.
constexpr std::uint32_t kUnnamedVirtualKey = 0x10000;

// The codes must stay unique within each column, since lookups take the first match. The exception
// is a `vk` of 0, which means the key has no virtual key of its own: NumpadEnter shares 0x0D with
// Enter, and that number belongs to Enter's row.
struct Row {
  KeyName name;
  std::uint16_t evdev;
  std::uint16_t scan;  // with kExtended for E0 keys
  std::uint8_t vk;
};

// clang-format off
constexpr std::array kRows{
    Row{KeyName::Escape, 1, 0x01, 0x1B},
    Row{KeyName::Digit1, 2, 0x02, '1'}, Row{KeyName::Digit2, 3, 0x03, '2'}, Row{KeyName::Digit3, 4, 0x04, '3'},
    Row{KeyName::Digit4, 5, 0x05, '4'}, Row{KeyName::Digit5, 6, 0x06, '5'}, Row{KeyName::Digit6, 7, 0x07, '6'},
    Row{KeyName::Digit7, 8, 0x08, '7'}, Row{KeyName::Digit8, 9, 0x09, '8'}, Row{KeyName::Digit9, 10, 0x0A, '9'},
    Row{KeyName::Digit0, 11, 0x0B, '0'},
    Row{KeyName::Minus, 12, 0x0C, 0xBD}, Row{KeyName::Equal, 13, 0x0D, 0xBB},
    Row{KeyName::Backspace, 14, 0x0E, 0x08}, Row{KeyName::Tab, 15, 0x0F, 0x09},
    Row{KeyName::KeyQ, 16, 0x10, 'Q'}, Row{KeyName::KeyW, 17, 0x11, 'W'}, Row{KeyName::KeyE, 18, 0x12, 'E'},
    Row{KeyName::KeyR, 19, 0x13, 'R'}, Row{KeyName::KeyT, 20, 0x14, 'T'}, Row{KeyName::KeyY, 21, 0x15, 'Y'},
    Row{KeyName::KeyU, 22, 0x16, 'U'}, Row{KeyName::KeyI, 23, 0x17, 'I'}, Row{KeyName::KeyO, 24, 0x18, 'O'},
    Row{KeyName::KeyP, 25, 0x19, 'P'},
    Row{KeyName::BracketLeft, 26, 0x1A, 0xDB}, Row{KeyName::BracketRight, 27, 0x1B, 0xDD},
    Row{KeyName::Enter, 28, 0x1C, 0x0D}, Row{KeyName::ControlLeft, 29, 0x1D, 0xA2},
    Row{KeyName::KeyA, 30, 0x1E, 'A'}, Row{KeyName::KeyS, 31, 0x1F, 'S'}, Row{KeyName::KeyD, 32, 0x20, 'D'},
    Row{KeyName::KeyF, 33, 0x21, 'F'}, Row{KeyName::KeyG, 34, 0x22, 'G'}, Row{KeyName::KeyH, 35, 0x23, 'H'},
    Row{KeyName::KeyJ, 36, 0x24, 'J'}, Row{KeyName::KeyK, 37, 0x25, 'K'}, Row{KeyName::KeyL, 38, 0x26, 'L'},
    Row{KeyName::Semicolon, 39, 0x27, 0xBA}, Row{KeyName::Quote, 40, 0x28, 0xDE},
    Row{KeyName::Backquote, 41, 0x29, 0xC0}, Row{KeyName::ShiftLeft, 42, 0x2A, 0xA0},
    Row{KeyName::Backslash, 43, 0x2B, 0xDC},
    Row{KeyName::KeyZ, 44, 0x2C, 'Z'}, Row{KeyName::KeyX, 45, 0x2D, 'X'}, Row{KeyName::KeyC, 46, 0x2E, 'C'},
    Row{KeyName::KeyV, 47, 0x2F, 'V'}, Row{KeyName::KeyB, 48, 0x30, 'B'}, Row{KeyName::KeyN, 49, 0x31, 'N'},
    Row{KeyName::KeyM, 50, 0x32, 'M'},
    Row{KeyName::Comma, 51, 0x33, 0xBC}, Row{KeyName::Period, 52, 0x34, 0xBE}, Row{KeyName::Slash, 53, 0x35, 0xBF},
    Row{KeyName::ShiftRight, 54, 0x36, 0xA1}, Row{KeyName::NumpadMultiply, 55, 0x37, 0x6A},
    Row{KeyName::AltLeft, 56, 0x38, 0xA4}, Row{KeyName::Space, 57, 0x39, 0x20},
    Row{KeyName::CapsLock, 58, 0x3A, 0x14},
    Row{KeyName::F1, 59, 0x3B, 0x70}, Row{KeyName::F2, 60, 0x3C, 0x71}, Row{KeyName::F3, 61, 0x3D, 0x72},
    Row{KeyName::F4, 62, 0x3E, 0x73}, Row{KeyName::F5, 63, 0x3F, 0x74}, Row{KeyName::F6, 64, 0x40, 0x75},
    Row{KeyName::F7, 65, 0x41, 0x76}, Row{KeyName::F8, 66, 0x42, 0x77}, Row{KeyName::F9, 67, 0x43, 0x78},
    Row{KeyName::F10, 68, 0x44, 0x79},
    // The low-level hook reports Num Lock with the extended flag and Pause without it.
    Row{KeyName::NumLock, 69, kExtended | 0x45, 0x90}, Row{KeyName::ScrollLock, 70, 0x46, 0x91},
    Row{KeyName::Numpad7, 71, 0x47, 0x67}, Row{KeyName::Numpad8, 72, 0x48, 0x68}, Row{KeyName::Numpad9, 73, 0x49, 0x69},
    Row{KeyName::NumpadSubtract, 74, 0x4A, 0x6D},
    Row{KeyName::Numpad4, 75, 0x4B, 0x64}, Row{KeyName::Numpad5, 76, 0x4C, 0x65}, Row{KeyName::Numpad6, 77, 0x4D, 0x66},
    Row{KeyName::NumpadAdd, 78, 0x4E, 0x6B},
    Row{KeyName::Numpad1, 79, 0x4F, 0x61}, Row{KeyName::Numpad2, 80, 0x50, 0x62}, Row{KeyName::Numpad3, 81, 0x51, 0x63},
    Row{KeyName::Numpad0, 82, 0x52, 0x60}, Row{KeyName::NumpadDecimal, 83, 0x53, 0x6E},
    Row{KeyName::IntlBackslash, 86, 0x56, 0xE2}, Row{KeyName::F11, 87, 0x57, 0x7A}, Row{KeyName::F12, 88, 0x58, 0x7B},
    Row{KeyName::NumpadEnter, 96, kExtended | 0x1C, 0}, Row{KeyName::ControlRight, 97, kExtended | 0x1D, 0xA3},
    Row{KeyName::NumpadDivide, 98, kExtended | 0x35, 0x6F}, Row{KeyName::PrintScreen, 99, kExtended | 0x37, 0x2C},
    Row{KeyName::AltRight, 100, kExtended | 0x38, 0xA5},
    Row{KeyName::Home, 102, kExtended | 0x47, 0x24}, Row{KeyName::ArrowUp, 103, kExtended | 0x48, 0x26},
    Row{KeyName::PageUp, 104, kExtended | 0x49, 0x21}, Row{KeyName::ArrowLeft, 105, kExtended | 0x4B, 0x25},
    Row{KeyName::ArrowRight, 106, kExtended | 0x4D, 0x27}, Row{KeyName::End, 107, kExtended | 0x4F, 0x23},
    Row{KeyName::ArrowDown, 108, kExtended | 0x50, 0x28}, Row{KeyName::PageDown, 109, kExtended | 0x51, 0x22},
    Row{KeyName::Insert, 110, kExtended | 0x52, 0x2D}, Row{KeyName::Delete, 111, kExtended | 0x53, 0x2E},
    Row{KeyName::Pause, 119, 0x45, 0x13},
    Row{KeyName::MetaLeft, 125, kExtended | 0x5B, 0x5B}, Row{KeyName::MetaRight, 126, kExtended | 0x5C, 0x5C},
    Row{KeyName::ContextMenu, 127, kExtended | 0x5D, 0x5D},
    Row{KeyName::F13, 183, 0x64, 0x7C}, Row{KeyName::F14, 184, 0x65, 0x7D}, Row{KeyName::F15, 185, 0x66, 0x7E},
    Row{KeyName::F16, 186, 0x67, 0x7F}, Row{KeyName::F17, 187, 0x68, 0x80}, Row{KeyName::F18, 188, 0x69, 0x81},
    Row{KeyName::F19, 189, 0x6A, 0x82}, Row{KeyName::F20, 190, 0x6B, 0x83}, Row{KeyName::F21, 191, 0x6C, 0x84},
    Row{KeyName::F22, 192, 0x6D, 0x85}, Row{KeyName::F23, 193, 0x6E, 0x86}, Row{KeyName::F24, 194, 0x76, 0x87},
};
// clang-format on

template <class Match>
const Row* find(Match&& match) {
  // A linear scan in table order; the returned pointer refers to the static table, so it stays
  // valid after the call.
  for (const auto& row : kRows) {
    if (match(row)) return &row;
  }
  return nullptr;
}

}  // namespace

HookKey key_from_evdev(std::uint32_t code) {
  const Row* row = find([&](const Row& r) { return r.evdev == code; });
  return row ? HookKey::named(row->name) : HookKey::unnamed(code);
}

HookKey key_from_scan_code(std::uint32_t scan, bool extended) {
  // Only the low byte of the scan code counts, and the prefix comes from the flag alone: 0x1D with
  // the flag becomes 0xE01D, ControlRight; without it, 0x1D is ControlLeft, and so is 0x21D.
  const std::uint32_t full = (extended ? kExtended : 0) | (scan & 0xFF);
  const Row* row = find([&](const Row& r) { return r.scan == full; });
  return row ? HookKey::named(row->name) : HookKey::unnamed(full);
}

HookKey key_from_virtual_key(std::uint32_t vk) {
  // The side-less modifiers count as their left keys.
  if (vk == 0x10) vk = 0xA0;
  if (vk == 0x11) vk = 0xA2;
  if (vk == 0x12) vk = 0xA4;
  // Zero must not reach the search, as it would match NumpadEnter's placeholder and report a key
  // nobody pressed.
  const Row* row = vk == 0 ? nullptr : find([&](const Row& r) { return r.vk == vk; });
  return row ? HookKey::named(row->name) : HookKey::unnamed(kUnnamedVirtualKey | vk);
}

HookKey key_from_windows(std::uint32_t scan, bool extended, std::uint32_t vk) {
  // The scan code goes first because it tells apart keys that share a virtual key: 0x1C with the
  // flag gives NumpadEnter, while virtual key 0x0D can only give Enter.
  return scan != 0 ? key_from_scan_code(scan, extended) : key_from_virtual_key(vk);
}

std::optional<std::uint32_t> evdev_of(const HookKey& key) {
  // Undoes key_from_evdev for a code without a row. The number is returned unchecked, so this
  // holds only for unnamed keys that came from evdev.
  if (key.name == KeyName::unnamed) return key.code;
  const Row* row = find([&](const Row& r) { return r.name == key.name; });
  return row ? std::optional<std::uint32_t>(row->evdev) : std::nullopt;
}

std::optional<std::uint32_t> virtual_key_of(const HookKey& key) {
  if (key.name == KeyName::unnamed) {
    // Only numbers tagged by key_from_virtual_key can be turned back: 0x100C1 gives 0xC1, while an
    // unnamed scan code such as 0xE05E lacks the bit and gives nothing.
    if (key.code & kUnnamedVirtualKey) return key.code & 0xFF;
    return std::nullopt;
  }
  const Row* row = find([&](const Row& r) { return r.name == key.name; });
  // A named key can still have no answer: NumpadEnter has a row, but its 0 is a placeholder and
  // must not be handed out as a virtual key.
  if (row == nullptr || row->vk == 0) return std::nullopt;
  return row->vk;
}

}  // namespace quorvantel::modules::activation::hooks
