#pragma once
// Which entry names of an archive may be extracted. The rules are those of the strictest
// target (Windows) on every platform, so an archive refused on one system is refused on all.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvantel::modules::augment::archive {

// False for names that could leave the extraction folder or mean something else on
// Windows: empty, NUL or control characters, absolute, drive or UNC prefixes, backslashes,
// a colon anywhere (drive-relative names, alternate data streams), the characters Windows
// forbids, components that Windows trims to ".." or to nothing ("...", ".. ", "a."),
// reserved device names with or without extension, ".." climbing above the folder, and
// names longer or deeper than any system can create.
inline constexpr std::size_t max_entry_name = 4096;
inline constexpr std::int64_t max_entry_depth = 256;

bool entry_name_is_safe(std::string_view name);

}  // namespace quorvantel::modules::augment::archive
