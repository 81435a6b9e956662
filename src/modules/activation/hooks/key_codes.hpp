#pragma once
// Physical key codes of the two hook facilities mapped to key names: Linux evdev codes (the
// X keycode minus 8), Windows scan codes with their extended flag, and Windows virtual keys
// for input that carries no scan code. Unmapped codes become unnamed keys.

#include <cstdint>
#include <optional>

#include "modules/activation/engine/keys.hpp"

namespace quorvantel::modules::activation::hooks {

engine::HookKey key_from_evdev(std::uint32_t code);
engine::HookKey key_from_scan_code(std::uint32_t scan, bool extended);
engine::HookKey key_from_virtual_key(std::uint32_t vk);
// A Windows hook's key: the scan code when there is one, else the virtual key.
engine::HookKey key_from_windows(std::uint32_t scan, bool extended, std::uint32_t vk);

// The reverse, to ask the system whether a key is still down.
std::optional<std::uint32_t> evdev_of(const engine::HookKey& key);
std::optional<std::uint32_t> virtual_key_of(const engine::HookKey& key);

}  // namespace quorvantel::modules::activation::hooks
