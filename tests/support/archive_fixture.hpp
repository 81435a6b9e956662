#pragma once
// A staging root of its own for archive tests, and helpers to make items and read trees.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "modules/augment/archive/archive.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/names.hpp"
#include "support/output_folder.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::testing {

class ArchiveFixture : public ::testing::Test {
 protected:
  ArchiveFixture() { modules::augment::staging::testing::override_staging_root(root()); }

  std::filesystem::path root() const { return dir / "root"; }

  // The operations, each on a new per-item folder under the root (see in_new_folder).
  auto compress(const state::StashItem& item) const {
    return in_new_folder(root(), [&](const auto& folder) { return modules::augment::archive::compress_item(item, folder); });
  }
  auto extract(const state::StashItem& item) const {
    return in_new_folder(root(), [&](const auto& folder) { return modules::augment::archive::extract_archive(item, folder); });
  }
  auto zip(std::span<const state::StashItem> items) const {
    return in_new_folder(root(), [&](const auto& folder) { return modules::augment::archive::write_zip_archive(items, folder); });
  }

  static state::StashItem item_at(const std::filesystem::path& p, std::string name = {}) {
    state::StashItem item;
    item.id = "11111111-2222-4333-8444-555555555555";
    item.name = name.empty() ? platform::path_to_utf8(p.filename()) : name;
    item.stagedPath = platform::path_to_utf8(p);
    item.selected = true;
    item.stagedAt = 77;
    return item;
  }

  // Every folder (with a trailing "/") and file below `top`, with the files' contents.
  static std::map<std::string, std::string> tree(const std::filesystem::path& top) {
    std::map<std::string, std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(top); it != std::filesystem::recursive_directory_iterator(); ++it) {
      std::string rel = platform::path_to_utf8(it->path().lexically_relative(top));
      std::replace(rel.begin(), rel.end(), '\\', '/');
      if (it->is_directory()) {
        out[rel + "/"] = "";
      } else {
        std::ifstream in(it->path(), std::ios::binary);
        out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
      }
    }
    return out;
  }

  // The per-item folders under the staging root.
  std::size_t item_folders() const {
    if (!present(root())) return 0;
    auto listed = platform::list_dir(root());
    return listed ? listed->size() : 0;
  }

  TempDir dir;
};

inline std::string error_text(const auto& result) { return result ? std::string("ok") : result.error().text(); }

}  // namespace quorvantel::testing
