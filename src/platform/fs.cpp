/*
 * Reads the clock and totals the size of a tree by recursion over link_metadata and list_dir.
 * Neither total follows links. They differ at a link or an unreadable part: tree_size counts it as
 * 0 and goes on, while plain_tree_size gives up the whole total.
 */
#include "platform/fs.hpp"

#include <chrono>
#include <limits>

namespace quorvantel::platform {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Subtracting cannot wrap, where a + b could: with a = max - 1 and b = 3, 3 > 1 yields max.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

FileTime file_time_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::uint64_t tree_size(const std::filesystem::path& path) {
  const auto meta = link_metadata(path);
  if (!meta || meta->is_link) return 0;
  // Entries that are neither file nor folder add their reported size here too.
  if (meta->kind != EntryKind::directory) return meta->size;
  const auto entries = list_dir(path);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& e : *entries) {
    total = saturating_add(total, tree_size(e.path));
  }
  return total;
}

std::optional<std::uint64_t> plain_tree_size(const std::filesystem::path& path) {
  const auto meta = link_metadata(path);
  if (!meta || meta->is_link) return std::nullopt;
  if (meta->kind == EntryKind::file) return meta->size;
  if (meta->kind != EntryKind::directory) return std::nullopt;
  const auto entries = list_dir(path);
  if (!entries) return std::nullopt;
  std::uint64_t total = 0;
  for (const auto& e : *entries) {
    const auto part = plain_tree_size(e.path);
    if (!part) return std::nullopt;
    total = saturating_add(total, *part);
  }
  return total;
}

}  // namespace quorvantel::platform
