#include "platform/fs.hpp"

#include <limits>

namespace quorvantel::platform {

std::uint64_t tree_size(const std::filesystem::path& path) {
  const auto meta = link_metadata(path);
  if (!meta || meta->is_link) return 0;
  if (meta->kind != EntryKind::directory) return meta->size;
  const auto entries = list_dir(path);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& e : *entries) {
    const std::uint64_t part = tree_size(e.path);
    total = part > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                     : total + part;
  }
  return total;
}

}  // namespace quorvantel::platform
