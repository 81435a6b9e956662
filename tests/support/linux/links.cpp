/*
 * Makes symbolic links with one system call. Linux neither checks the target nor records its kind,
 * so folder, file and dangling links need no separate handling; a link path that already exists
 * gives false.
 */
#include "support/links.hpp"

#include <unistd.h>

namespace quorvantel::testing {

bool make_dir_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool links_supported() { return true; }

bool make_dangling_link(const std::filesystem::path& missing_target, const std::filesystem::path& link) {
  return ::symlink(missing_target.c_str(), link.c_str()) == 0;
}

}  // namespace quorvantel::testing
