#include "commands/open_path.hpp"

#include <array>

namespace quorvantel::commands {

// The kernel's own trees: reading them can block or never end (/dev/zero, a FIFO in /proc).
std::span<const std::string_view> system_path_prefixes() {
  static constexpr std::array<std::string_view, 3> prefixes{"/proc/", "/sys/", "/dev/"};
  return prefixes;
}

bool is_device_path(std::string_view) { return false; }

}  // namespace quorvantel::commands
