#include "modules/augment/staging/staging.hpp"

#include <algorithm>
#include <atomic>

#include "log/log.hpp"
#include "modules/augment/staging/testing.hpp"
#include "platform/folders.hpp"
#include "platform/names.hpp"
#include "util/ascii.hpp"
#include "util/uuid.hpp"

namespace quorvantel::modules::augment::staging {
namespace {

namespace fs = std::filesystem;

// Set once and never freed, so readers need no lock.
std::atomic<const fs::path*> g_root{nullptr};

void ensure_exists(const fs::path& p) {
  if (!platform::metadata(p)) (void)platform::create_dirs(p);
}

// Components of a path without empty ones (a trailing separator) and without ".".
std::vector<fs::path> parts_of(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& c : p.lexically_normal()) {
    if (!c.empty() && c != ".") out.push_back(c);
  }
  return out;
}

}  // namespace

fs::path legacy_staging_root() { return platform::temp_dir() / "quorvantel"; }

void init_staging_root(fs::path root) {
  if (auto r = platform::create_dirs(root); !r) {
    log::warn(log_target, "staging: could not create {}; staged files may be lost", platform::path_to_display(root));
  }
  auto* fresh = new fs::path(std::move(root));
  const fs::path* expected = nullptr;
  if (!g_root.compare_exchange_strong(expected, fresh)) {
    delete fresh;
    log::debug(log_target, "staging: init_staging_root called twice; ignoring");
  }
}

void testing::override_staging_root(fs::path root) {
  (void)platform::create_dirs(root);
  // The previous path is leaked on purpose: a reader may still hold it.
  g_root.store(new fs::path(std::move(root)));
}

fs::path staging_root() {
  if (const fs::path* root = g_root.load()) {
    ensure_exists(*root);
    return *root;
  }
  fs::path fallback = legacy_staging_root();
  ensure_exists(fallback);
  return fallback;
}

platform::FsResult<std::uint64_t> migrate_legacy_staging(const fs::path& new_root, const fs::path& legacy) {
  if (!platform::metadata(legacy)) return 0;
  if (parts_of(legacy) == parts_of(new_root) && legacy.is_absolute() == new_root.is_absolute()) return 0;
  if (auto r = platform::create_dirs(new_root); !r) return std::unexpected(r.error());
  auto entries = platform::list_dir(legacy);
  if (!entries) return std::unexpected(entries.error());
  std::uint64_t count = 0;
  for (const auto& e : *entries) {
    if (!e.name) continue;
    const fs::path dest = new_root / e.path.filename();
    if (platform::link_metadata(dest)) {
      const auto meta = platform::link_metadata(e.path);
      if (meta && meta->is_plain_dir()) (void)platform::remove_all(e.path);
      continue;
    }
    if (platform::rename_path(e.path, dest)) {
      ++count;
      continue;
    }
    const auto meta = platform::link_metadata(e.path);
    const auto copied = meta && meta->is_plain_dir() ? copy_dir_recursive(e.path, dest)
                                                     : platform::copy_file_exclusive(e.path, dest);
    if (copied) {
      (void)platform::remove_all(e.path);
      ++count;
    } else {
      // A partial copy would later pass for a migrated entry and cost the original.
      (void)platform::remove_all(dest);
    }
  }
  (void)platform::remove_entry(legacy);  // only succeeds when it is now an empty folder
  return count;
}

platform::FsResult<std::uint64_t> sweep_orphan_staging_dirs(const std::set<std::string>& referenced,
                                                            const std::function<bool(std::string_view)>& in_use) {
  const fs::path root = staging_root();
  if (!platform::metadata(root)) return 0;
  auto entries = platform::list_dir(root);
  if (!entries) return std::unexpected(entries.error());
  std::uint64_t count = 0;
  for (const auto& e : *entries) {
    const auto meta = platform::link_metadata(e.path);
    if (!meta || !meta->is_plain_dir()) continue;
    if (!e.name || !parses_as_uuid(*e.name)) continue;
    if (referenced.contains(*e.name)) continue;
    if (in_use && in_use(*e.name)) continue;
    if (platform::remove_all(e.path)) ++count;
  }
  return count;
}

bool parses_as_uuid(std::string_view t) {
  if (t.size() == 32) return std::ranges::all_of(t, util::is_hex_digit);
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') return util::is_uuid(t.substr(1, 36));
  if (t.starts_with("urn:uuid:")) return util::is_uuid(t.substr(9));
  return util::is_uuid(t);
}

std::optional<std::string> staging_id_of(std::string_view staged_path) {
  const fs::path p = platform::path_from_utf8(staged_path);
  if (!p.has_parent_path()) return std::nullopt;
  const fs::path parent = p.parent_path();
  if (!parent.has_filename()) return std::nullopt;
  auto name = platform::path_to_unicode(parent.filename());
  if (!name || !parses_as_uuid(*name)) return std::nullopt;
  return name;
}

bool lies_within(const fs::path& path, const fs::path& root) {
  const auto p = parts_of(path), r = parts_of(root);
  if (r.empty() || p.size() < r.size()) return false;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (!platform::same_component(p[i], r[i])) return false;
  }
  return true;
}

std::optional<fs::path> item_folder_of(std::string_view staged_path) {
  const fs::path root = staging_root();
  const auto r = parts_of(root);
  const auto p = parts_of(platform::path_from_utf8(staged_path));
  if (!lies_within(platform::path_from_utf8(staged_path), root) || p.size() <= r.size()) return std::nullopt;
  // No "..": a lexically normal path keeps them only at its start, which lies_within excludes,
  // but a folder named ".." itself is never an item folder.
  const fs::path& id = p[r.size()];
  auto name = platform::path_to_unicode(id);
  if (!name || !parses_as_uuid(*name)) return std::nullopt;
  return root / id;
}

platform::FsResult<> copy_dir_recursive(const fs::path& from, const fs::path& to) {
  if (auto r = platform::create_dirs(to); !r) return r;
  auto entries = platform::list_dir(from);
  if (!entries) return std::unexpected(entries.error());
  for (const auto& e : *entries) {
    const fs::path target = to / e.path.filename();
    const auto meta = platform::link_metadata(e.path);
    if (!meta) return std::unexpected(meta.error());
    // A link is copied as a link: following it would copy what lies outside the tree (a
    // folder, a device that never ends). A FIFO, socket or device would block the copy or
    // never end: it is left out.
    if (!meta->is_link && meta->kind == platform::EntryKind::other) continue;
    auto r = meta->is_link        ? platform::copy_link(e.path, target)
             : meta->is_plain_dir() ? copy_dir_recursive(e.path, target)
                                    : platform::copy_file(e.path, target);
    if (!r) return r;
  }
  return {};
}

std::uint64_t dir_size(const fs::path& path) { return platform::tree_size(path); }

}  // namespace quorvantel::modules::augment::staging
