#pragma once
// Conversions between the program's UTF-8 texts and the operating system's paths. On
// Windows a name may hold unpaired surrogates; the lossless form keeps them (WTF-8), so a
// path read from the system and written back names the same file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvantel::platform {

// The path named by a UTF-8 (on Windows WTF-8) text.
std::filesystem::path path_from_utf8(std::string_view text);

// The path as text, losslessly: path_from_utf8(path_to_utf8(p)) == p.
std::string path_to_utf8(const std::filesystem::path& path);

// The path as valid Unicode text, or none when it holds something that is not.
std::optional<std::string> path_to_unicode(const std::filesystem::path& path);

// The path as text with anything that is not valid Unicode replaced by U+FFFD.
std::string path_to_display(const std::filesystem::path& path);

// Whether two single path components name the same entry (Windows ignores case).
bool same_component(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quorvantel::platform
