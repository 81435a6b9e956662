#pragma once
// A fresh folder for one test, removed with everything in it (links not followed). The
// platform layer makes and removes it: std::filesystem follows junctions under mingw.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {

class TempDir {
 public:
  TempDir() : path_(platform::temp_dir() / ("qv-test-" + util::new_uuid_v4())) { (void)platform::create_dirs(path_); }
  ~TempDir() { (void)platform::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // The same as UTF-8 text, for the interfaces that take text.
  std::string str() const { return platform::path_to_utf8(path_); }
  std::string file(std::string_view name) const { return platform::path_to_utf8(path_ / name); }

 private:
  std::filesystem::path path_;
};

// Writes a small file, creating its folders.
inline void write(const std::filesystem::path& p, std::string_view text) {
  (void)platform::create_dirs(p.parent_path());
  (void)platform::write_file(p, text);
}

inline bool present(const std::filesystem::path& p) { return platform::link_metadata(p).has_value(); }

}  // namespace quorvantel::testing
