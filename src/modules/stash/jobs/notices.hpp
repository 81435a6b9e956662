#pragma once
// The texts the stash jobs show the user.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvantel::modules::stash::jobs {

// A dropped path as the user knows it: its last component when there is one and it is valid
// Unicode, else the whole path with what is not valid Unicode replaced by U+FFFD.
std::string path_display_name(const std::filesystem::path& path);

// "done" when the old size is 0; else the change in percent, truncated toward zero, with its
// sign: "-37%", "+0%".
std::string size_change_text(std::uint64_t old_size, std::uint64_t new_size);

// The message of a job refused because the item is busy.
std::string busy_message(std::string_view name);
// The message of an item job whose item left the stash while it ran.
inline constexpr std::string_view kVanishedMessage = "The item was removed from the stash before the operation finished.";
// Reasons after "{name}: " in conversion texts.
inline constexpr std::string_view kBusyReason = "busy with another operation";
inline constexpr std::string_view kVanishedReason = "removed from the stash before the conversion finished";

}  // namespace quorvantel::modules::stash::jobs
