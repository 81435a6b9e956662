/*
 * Joins a file name onto the system's DejaVu font folder, without checking that the file exists.
 */
#include "support/fonts.hpp"

#include <string>

namespace quorvantel::testing {

std::filesystem::path dejavu_font(std::string_view file) {
  return std::filesystem::path("/usr/share/fonts/truetype/dejavu") / std::string(file);
}

}  // namespace quorvantel::testing
