#pragma once
// Test fonts: DejaVu from Debian's fonts-dejavu-core, never a system font of the machine.

#include <filesystem>
#include <string_view>

namespace quorvantel::testing {

// The DejaVu font file of that name ("DejaVuSans.ttf"), as this target's program sees it.
std::filesystem::path dejavu_font(std::string_view file);

}  // namespace quorvantel::testing
