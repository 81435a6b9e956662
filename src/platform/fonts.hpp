#pragma once
// Where the dock's font lives: Segoe UI in the system's Fonts folder on Windows; on Linux
// fontconfig's best regular match for it (in practice the desktop's sans-serif).

#include <filesystem>
#include <optional>

namespace quorvantel::platform {

// None when the system names no font file. The chosen file is logged ("dock: font ...").
std::optional<std::filesystem::path> dock_font_file();

}  // namespace quorvantel::platform
