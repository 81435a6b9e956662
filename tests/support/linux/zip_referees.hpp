#pragma once
// The outside tools that judge an archive: `unzip -t` and Python's zipfile, which also
// checks every entry's time, mode, method and UTF-8 flag.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.hpp"

namespace quorvantel::testing {

inline std::string shell_quote(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool unzip_accepts(const std::filesystem::path& archive) {
  return std::system(("unzip -tqq " + shell_quote(archive) + " >/dev/null 2>&1").c_str()) == 0;
}

inline constexpr const char* zipfile_check = R"(import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None, 'bad crc'
for i in z.infolist():
    assert i.date_time == (1980, 1, 1, 0, 0, 0), (i.filename, i.date_time)
    assert i.create_system == 3, i.filename
    mode = i.external_attr >> 16
    if i.is_dir():
        assert mode & 0o170000 == 0o040000, (i.filename, oct(mode))
    else:
        assert mode == 0o100644, (i.filename, oct(mode))
        assert i.compress_type == zipfile.ZIP_DEFLATED, i.filename
    ascii = all(ord(c) < 128 for c in i.filename)
    assert bool(i.flag_bits & 0x800) == (not ascii), (i.filename, i.flag_bits)
    assert i.flag_bits & 1 == 0, 'encrypted'
print('\n'.join(i.filename for i in z.infolist()))
)";

// The entry names as Python reads them, one a line, or "FAILED" with its complaint.
inline std::string zipfile_verdict(const std::filesystem::path& archive, const std::filesystem::path& scratch) {
  const auto script = scratch / "check.py";
  const auto out = scratch / "check.out";
  (void)platform::write_file(script, zipfile_check);
  const int rc = std::system((std::string(QV_PYTHON3) + " " + shell_quote(script) + " " + shell_quote(archive) + " >" + shell_quote(out) + " 2>&1").c_str());
  std::string text;
  if (FILE* f = std::fopen(out.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return rc == 0 ? text : "FAILED " + text;
}

}  // namespace quorvantel::testing
