#include "support/fonts.hpp"

#include <string>

namespace quorvantel::testing {

// wine shows the host's root as drive Z:.
std::filesystem::path dejavu_font(std::string_view file) {
  return std::filesystem::path(L"Z:\\usr\\share\\fonts\\truetype\\dejavu") / std::string(file);
}

}  // namespace quorvantel::testing
