#pragma once
// The pictures built into the program (generated from the files by cmake/theme-icon.cmake):
// the logo drawing, byte for byte the web front end's light logo, and the two tray tiles
// (128 x 128 RGBA PNG files made by scripts/make-icons).

#include <cstdint>
#include <span>
#include <string_view>

namespace quorvantel::modules::theme_icon {

std::string_view logo_svg();
std::span<const std::uint8_t> tray_png(bool light);

}  // namespace quorvantel::modules::theme_icon
