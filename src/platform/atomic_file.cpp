/*
 * Makes the names of temporary files and finds the ones left behind by a crash. The cleanup lists
 * a folder and lets the name test pick the candidates, so maker and test must agree on the format:
 * changing the digits or suffix in one needs the same change in the other.
 */
#include "platform/atomic_file.hpp"

#include <array>
#include <cstddef>

#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "platform/random.hpp"

namespace quorvantel::platform {

std::string atomic_temp_name(const std::string& path) {
  std::array<std::byte, 8> b{};
  if (!fill_random(b)) b = {};  // the exclusive create still refuses a clash
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = path + '.';
  for (auto x : b) {
    out += kHex[std::to_integer<unsigned>(x) >> 4];
    out += kHex[std::to_integer<unsigned>(x) & 0xF];
  }
  out += kAtomicTempSuffix;
  return out;
}

bool is_atomic_temp_of(std::string_view name, std::string_view file_name) {
  constexpr std::size_t kHexDigits = 16;
  // For "a.json" this is 6 + 1 + 16 + 4 = 27 characters. Checking it first keeps the index and the
  // substr below inside the name.
  if (name.size() != file_name.size() + 1 + kHexDigits + kAtomicTempSuffix.size()) return false;
  if (!name.starts_with(file_name) || name[file_name.size()] != '.' || !name.ends_with(kAtomicTempSuffix)) return false;
  for (const char c : name.substr(file_name.size() + 1, kHexDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::size_t remove_atomic_leftovers(const std::string& folder, std::string_view file_name) {
  auto entries = list_dir(path_from_utf8(folder));
  if (!entries) return 0;
  std::size_t removed = 0;
  for (const auto& entry : *entries) {
    if (!entry.name || !is_atomic_temp_of(*entry.name, file_name)) continue;
    auto meta = link_metadata(entry.path);
    // A link or folder with a matching name stays, and a failed removal is not counted.
    if (meta && meta->kind == EntryKind::file && !meta->is_link && remove_entry(entry.path)) ++removed;
  }
  return removed;
}

}  // namespace quorvantel::platform
