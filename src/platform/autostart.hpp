#pragma once
// Launch at login: the system starts one program, with no arguments, when the user signs in.
// Windows keeps the quoted path as a value under HKCU\Software\Microsoft\Windows\CurrentVersion\Run;
// Linux an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<identifier>.desktop, written
// atomically. A registration counts only when it starts this very program: one left by a
// moved installation (or switched off by the desktop) reads as not registered, so the next
// registration rewrites it.

#include <expected>
#include <string>

namespace quorvantel::platform {

struct AutostartEntry {
  std::string name;        // the Run value's name; the entry's Name
  std::string identifier;  // names the Linux entry's file
  std::string executable;  // the program's path, UTF-8 (WTF-8 on Windows)
};

// Whether the system would start `entry.executable` at sign-in. An error only when the
// registration cannot be read (a missing one is false).
std::expected<bool, std::string> autostart_registered(const AutostartEntry& entry);
std::expected<void, std::string> register_autostart(const AutostartEntry& entry);
// Removing a registration that is not there succeeds.
std::expected<void, std::string> unregister_autostart(const AutostartEntry& entry);

// The path of the running program's executable.
std::expected<std::string, std::string> running_executable();

}  // namespace quorvantel::platform
