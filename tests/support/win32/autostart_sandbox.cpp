/*
 * Hands out autostart entries under names no other run uses, reads back what was registered for
 * them in the current user's Run key, and deletes those values when the sandbox goes. entry()
 * writes nothing to the registry; it only records the name for the destructor.
 */
#include <windows.h>

#include "platform/win32/wide.hpp"
#include "support/autostart_paths.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {
namespace {
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

AutostartSandbox::AutostartSandbox() : tag_(util::new_uuid_v4()) {}

// A name that was never registered makes its delete fail, which is ignored.
AutostartSandbox::~AutostartSandbox() {
  for (const auto& name : names_) (void)RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, platform::win32::widen(name).c_str());
}

platform::AutostartEntry AutostartSandbox::entry(const std::string& executable) {
  platform::AutostartEntry e{"Quorvantel test " + tag_, "com.quorvantel.test", executable};
  names_.push_back(e.name);
  return e;
}

// The value as stored, unquoted: what the shell starts at sign-in.
std::string AutostartSandbox::registered_program(const platform::AutostartEntry& entry) const {
  wchar_t value[4096];
  DWORD bytes = sizeof(value);
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, platform::win32::widen(entry.name).c_str(), RRF_RT_REG_SZ, nullptr, value,
                   &bytes) != ERROR_SUCCESS) {
    return {};
  }
  // RegGetValueW ends a REG_SZ with a null even where the stored value lacks one, so the view
  // stops in time.
  std::wstring_view v(value);
  // The size check keeps a lone quote from counting as both ends.
  if (v.size() < 2 || v.front() != L'"' || v.back() != L'"') return {};
  return platform::win32::narrow(v.substr(1, v.size() - 2));
}

std::vector<std::string> hostile_program_paths(const std::string& folder) {
  const std::vector<std::string> names = {
      "with space\\quorvantel.exe",
      "100%\\%PATH% %1\\quorvantel.exe",
      "$HOME\\`id`\\quorvantel.exe",
      "it's\\quorvantel.exe",
      "semi;colon&amp\\#hash ~tilde\\quorvantel.exe",
      "ünïcødé 名前\\quorvantel.exe",
      "Program Files\\quorvantel.exe",
  };
  std::vector<std::string> out;
  for (const auto& n : names) out.push_back(folder + "\\" + n);
  return out;
}

}  // namespace quorvantel::testing
