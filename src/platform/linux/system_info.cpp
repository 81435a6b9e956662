/*
 * Answers questions about the machine and the account from the kernel, the os-release file, the
 * password database and the environment. The functions keep no state and ask again on each call.
 * Missing facts come back as zero, empty or nullopt, and invalid UTF-8 is either replaced or
 * refused.
 */
#include "platform/system_info.hpp"

#include <glib.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "util/utf8.hpp"

namespace quorvantel::platform {
namespace {

// A value of os-release: unquoted, or in double or single quotes (backslash escapes kept simple).
std::string os_release_value(std::string_view v) {
  // The length check keeps a single lone quote from serving as both ends.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Drops the backslash and keeps what follows, so a\$b becomes a$b; a backslash at the very end
    // stays.
    if (v[i] == '\\' && i + 1 < v.size()) ++i;
    out += v[i];
  }
  return out;
}

struct Passwd {
  std::string name;
  std::string home;
};

Passwd own_passwd() {
  // The system may name no size, giving -1; 16384 is the start then.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit. The buffer doubles up to 1 MiB, which takes six steps from
  // 16384.
  while (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (found == nullptr) return {};
  // The fields point into buf, so they are copied before it goes away.
  return {found->pw_name ? found->pw_name : "", found->pw_dir ? found->pw_dir : ""};
}

}  // namespace

std::uint64_t total_memory_bytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes; the cast comes first so that the product is formed in
  // 64 bits.
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

OsVersion os_version() {
  OsVersion v;
  std::string name, version;
  std::ifstream in("/etc/os-release");
  // Tried only when the first file cannot be opened.
  if (!in) in.open("/usr/lib/os-release");
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key(line.data(), eq);
    if (key == "NAME") name = os_release_value(std::string_view(line).substr(eq + 1));
    if (key == "VERSION_ID") version = os_release_value(std::string_view(line).substr(eq + 1));
  }
  v.os = name;
  // NAME=Foo and VERSION_ID=12 give "Foo 12"; either one alone stands without a stray space.
  if (!version.empty()) v.os += v.os.empty() ? version : " " + version;
  if (!util::is_valid_utf8(v.os)) v.os = util::replace_invalid_utf8(v.os);
  utsname u{};
  if (uname(&u) == 0) v.kernel = util::replace_invalid_utf8(u.release);
  return v;
}

std::string_view os_platform() { return "linux"; }

std::string account_name() { return util::replace_invalid_utf8(own_passwd().name); }

std::vector<std::string> home_folders() {
  std::vector<std::string> out;
  const char* glib_home = g_get_home_dir();
  if (glib_home != nullptr && *glib_home != '\0') out.emplace_back(glib_home);
  const std::string pw_home = own_passwd().home;
  // The two sources may differ, for instance when HOME was changed. They are compared as text, and
  // GLib's answer stays first.
  if (!pw_home.empty() && (out.empty() || out.front() != pw_home)) out.push_back(pw_home);
  return out;
}

std::optional<std::string> environment_text(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  // Unset and not valid UTF-8 both give nullopt; a variable that is set but empty gives an empty
  // string.
  if (v == nullptr || !util::is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

}  // namespace quorvantel::platform
