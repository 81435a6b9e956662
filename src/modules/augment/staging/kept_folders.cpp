// The list of per-item folders no orphan sweep may take: those that were on disk while the
// manifest could not be used, so nothing tells which of them hold the only copy of a file.

#include <algorithm>

#include "modules/augment/staging/staging.hpp"
#include "platform/atomic_file.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::staging {
namespace {

std::string list_path() { return platform::path_to_utf8(staging_root() / kKeptFoldersFile); }

// Every name of the list, one a line.
std::set<std::string> parse_names(std::string_view text) {
  std::set<std::string> names;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    if (const auto line = text.substr(0, end); parses_as_uuid(line)) names.emplace(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return names;
}

}  // namespace

std::optional<std::set<std::string>> kept_item_folders() {
  auto text = platform::read_file(list_path());
  if (!text) {
    if (text.error().not_found) return std::set<std::string>{};
    return std::nullopt;
  }
  return parse_names(*text);
}

std::expected<std::size_t, std::string> keep_item_folders(const std::set<std::string>& more) {
  auto names = kept_item_folders();
  // A list that cannot be read is not replaced: the names it holds would be lost.
  if (!names) return std::unexpected("cannot read " + list_path());
  const auto before = names->size();
  names->insert(more.begin(), more.end());
  if (names->size() == before) return before;
  std::string text;
  for (const auto& name : *names) text += name + '\n';
  if (auto written = platform::write_file_atomically(list_path(), text); !written)
    return std::unexpected(written.error());
  return names->size();
}

std::set<std::string> item_folder_names() {
  std::set<std::string> names;
  auto entries = platform::list_dir(staging_root());
  if (!entries) return names;
  for (const auto& e : *entries) {
    const auto meta = platform::link_metadata(e.path);
    if (meta && meta->is_plain_dir() && e.name && parses_as_uuid(*e.name)) names.insert(*e.name);
  }
  return names;
}

void forget_kept_item_folders() {
  (void)platform::remove_entry(platform::path_from_utf8(list_path()));
}

}  // namespace quorvantel::modules::augment::staging
