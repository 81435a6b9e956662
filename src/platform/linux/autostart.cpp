/*
 * Turns launch at login on and off by writing or deleting one desktop entry, and reports whether
 * it is on. No state is kept in memory: each call works out the entry's path again, and the file
 * on disk is the only record. Registering makes the folder first and then replaces the entry
 * atomically; the query reads it back and compares its command with the given executable.
 */
#include "platform/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/xdg.hpp"
#include "util/utf8.hpp"

namespace quorvantel::platform {
namespace {

std::expected<std::filesystem::path, std::string> entry_file(const AutostartEntry& entry) {
  auto file = autostart_file(entry.identifier, process_env);
  if (!file) return std::unexpected("no configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  return *file;
}

}  // namespace

std::expected<bool, std::string> autostart_registered(const AutostartEntry& entry) {
  auto file = entry_file(entry);
  if (!file) return std::unexpected(file.error());
  auto text = read_file(file->string());
  if (!text) {
    // No entry simply means not registered; an entry that exists but cannot be read is an error.
    if (text.error().not_found) return false;
    return std::unexpected(text.error().message);
  }
  return entry_starts(*text, entry.executable);
}

std::expected<void, std::string> register_autostart(const AutostartEntry& entry) {
  // Key files hold UTF-8 only; a path in another encoding could not be read back.
  if (!util::is_valid_utf8(entry.executable)) return std::unexpected("the program's path is not valid UTF-8");
  // The path is later compared as a C string, which would end at the NUL.
  if (entry.executable.find('\0') != std::string::npos) return std::unexpected("the program's path holds a NUL");
  auto file = entry_file(entry);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected("create " + file->parent_path().string() + ": " + ec.message());
  return write_file_atomically(file->string(), autostart_entry_text(entry.name, entry.executable));
}

std::expected<void, std::string> unregister_autostart(const AutostartEntry& entry) {
  auto file = entry_file(entry);
  if (!file) return std::unexpected(file.error());
  // An entry that is already gone counts as success, so a second call does no harm.
  if (::unlink(file->c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("remove " + file->string() + ": " + std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

std::expected<std::string, std::string> running_executable() {
  std::string buffer(256, '\0');
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink writes no terminator and returns the length, so the buffer grows from 256 to 512
    // and so on until a byte is left over.
    if (n < 0) return std::unexpected("/proc/self/exe: " + std::error_code(errno, std::generic_category()).message());
    // A result that fills the buffer may have been cut short.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quorvantel::platform
