/*
 * Replaces a file's contents through a temporary file, and reads whole files into memory. A write
 * goes to a fresh temporary name, is flushed and closed, and only then takes the target's place
 * through replace_file, so a failure before that step leaves the old file as it was. Paths arrive
 * as UTF-8 and are widened for the system calls; failures come back as text built from the
 * system's error code.
 */
#include "platform/atomic_file.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>

#include "platform/fs.hpp"

namespace quorvantel::platform {
namespace {

// An empty string returns early with ok true, because MultiByteToWideChar fails on a zero length
// and that would look like invalid UTF-8. Otherwise the first call measures and the second
// converts.
std::wstring widen(const std::string& s, bool& ok) {
  ok = true;
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) {
    ok = false;
    return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* s, int len) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, len, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, len, out.data(), n, nullptr, nullptr);
  return out;
}

std::string reason(DWORD err) {
  wchar_t* buf = nullptr;
  const DWORD len = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (len > 0 && buf) out = narrow(buf, static_cast<int>(len));
  if (buf) LocalFree(buf);
  // System messages end in a full stop and a line break; trimming them lets the text sit inside a
  // longer one. If nothing is left, the number stands in, such as "error 5".
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.empty()) out = "error " + std::to_string(err);
  return out;
}

std::string error_text(std::string_view what, const std::string& path, DWORD err) {
  std::string out(what);
  out += path;
  out += ": ";
  out += reason(err);
  return out;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // Clears h_ so that the destructor doesn't close the handle a second time. Unlike the
  // destructor, it reports whether closing worked.
  bool close() {
    const BOOL r = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return r != 0;
  }

 private:
  HANDLE h_;
};

// `step` ends in a space because error_text puts the path straight after it: "write " gives "write
// <path>: <reason>".
struct TempFailure {
  const char* step = nullptr;  // null: written
  DWORD err = 0;
};

// Sets `created` once the file exists, so the caller knows whether there is one to delete. In each
// failing return GetLastError is read before the Handle's destructor runs, whose CloseHandle could
// change the code.
TempFailure write_temp(const std::wstring& temp, std::string_view bytes, std::optional<std::int64_t> modified,
                       bool& created) {
  // CREATE_NEW fails when the name is taken, so another writer's temporary file is never
  // overwritten.
  Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return {"create ", GetLastError()};
  created = true;
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB; a short
    // write just leaves more for the next round.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h.get(), bytes.data(), chunk, &done, nullptr)) return {"write ", GetLastError()};
    bytes.remove_prefix(done);
  }
  // `modified` is in nanoseconds, so one second, 1000000000, adds 10000000 ticks to the offset.
  if (modified) {
    // FILETIME counts 100 ns from 1601-01-01.
    const auto ticks = static_cast<std::uint64_t>(*modified / 100 + 116444736000000000);
    const FILETIME written{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
    if (!SetFileTime(h.get(), nullptr, nullptr, &written)) return {"date ", GetLastError()};
  }
  // Flushed before the replace, so that the new name doesn't come to stand for data still in the
  // system's cache.
  if (!FlushFileBuffers(h.get())) return {"flush ", GetLastError()};
  // The file was opened without sharing, so it must be closed before it can be renamed.
  if (!h.close()) return {"close ", GetLastError()};
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view bytes,
                                                       std::optional<std::int64_t> modified) {
  bool ok = false;
  const std::wstring wpath = widen(path, ok);
  if (!ok) return std::unexpected("replace " + path + ": the path is not valid UTF-8");

  std::string temp;
  std::wstring wtemp;
  bool created = false;
  TempFailure failure;
  // Only a name collision is retried, with a new name and at most four times; success or another
  // error ends the loop.
  for (int attempt = 0; attempt < 4; ++attempt) {
    temp = atomic_temp_name(path);
    wtemp = widen(temp, ok);
    created = false;
    failure = write_temp(wtemp, bytes, modified, created);
    if (!failure.step || failure.err != ERROR_FILE_EXISTS) break;
  }
  if (failure.step) {
    // After a collision `created` is false and the file belongs to someone else, so it stays.
    if (created) DeleteFileW(wtemp.c_str());
    return std::unexpected(error_text(failure.step, temp, failure.err));
  }
  // The fs layer's replace waits out a scanner or indexer that holds the old file for a moment.
  if (auto replaced = replace_file(std::filesystem::path(wtemp), std::filesystem::path(wpath)); !replaced) {
    DeleteFileW(wtemp.c_str());
    return std::unexpected("replace " + path + ": " + replaced.error().message);
  }
  return {};
}

std::expected<std::string, ReadFileError> read_file(const std::string& path) {
  bool ok = false;
  const std::wstring wpath = widen(path, ok);
  if (!ok) return std::unexpected(ReadFileError{false, "the path is not valid UTF-8"});
  // Sharing read, write and delete keeps this reader from blocking others that write, rename or
  // delete the file meanwhile.
  Handle h(CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    // The flag is true only when the file or a folder on its path is missing, so callers can tell
    // absence from other failures.
    return std::unexpected(ReadFileError{err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND, reason(err)});
  }
  std::string out;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr))
      return std::unexpected(ReadFileError{false, reason(GetLastError())});
    // A successful read of zero bytes marks the end of the file.
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

}  // namespace quorvantel::platform
