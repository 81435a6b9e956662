// Win32 file system. std::filesystem from mingw follows junctions, so everything here
// asks the system directly; a reparse point whose tag is a name surrogate is a link.

#include "platform/fs.hpp"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/names.hpp"
#include "platform/win32/system_text.hpp"
#include "platform/win32/wide.hpp"

namespace quorvantel::platform {
namespace {

namespace fs = std::filesystem;

// Falls back to the bare number when the system has no text, so a message always names its cause.
std::string system_text(DWORD err) {
  auto text = win32::system_message(err);
  return text.empty() ? "error " + std::to_string(err) : text;
}

// The default argument reads the last error at the call, so call this straight after the failed
// function. Where another system call comes in between, pass a saved code. A Handle in the
// caller's scope closes only after the message is built.
std::unexpected<FsError> fail(std::string_view what, const fs::path& path, DWORD err = GetLastError()) {
  const FsErrorKind kind = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND   ? FsErrorKind::not_found
                           : err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? FsErrorKind::exists
                                                                                     : FsErrorKind::other;
  std::string msg(what);
  msg += ' ';
  msg += path_to_display(path);
  msg += ": ";
  msg += system_text(err);
  return std::unexpected(FsError{kind, std::move(msg)});
}

// Empty is INVALID_HANDLE_VALUE, not null, because that is what CreateFileW returns on failure.
// Pass it by reference, as open_regular does: a copy would close the handle a second time.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 5
// give 4294967301.
std::uint64_t size_of(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// FILETIME counts 100 ns from 1601-01-01.
constexpr std::int64_t kFileTimeTo1970 = 116444736000000000;

// Gives nanoseconds from 1970: one tick past the epoch becomes 100.
FileTime from_filetime(const FILETIME& t) {
  return (static_cast<std::int64_t>(size_of(t.dwHighDateTime, t.dwLowDateTime)) - kFileTimeTo1970) * 100;
}

// The division drops anything finer than a tick, so 250 ns is stored as 2 ticks and reads back as
// 200.
FILETIME to_filetime(FileTime t) {
  const auto ticks = static_cast<std::uint64_t>(t / 100 + kFileTimeTo1970);
  return FILETIME{static_cast<DWORD>(ticks & 0xffffffffu), static_cast<DWORD>(ticks >> 32)};
}

// The reparse tag of the entry itself, or 0.
DWORD reparse_tag(const fs::path& path) {
  // The search reads the folder's record of the entry, so a link is not followed. dwReserved0
  // holds a tag only when the reparse attribute is set; a failed search also gives 0, which
  // callers see as no link.
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
}

// A read-only file refuses deletion with access denied, so its attributes are reset and the
// deletion is tried once more.
FsResult<> delete_file(const fs::path& path) {
  if (DeleteFileW(path.c_str())) return {};
  // Kept before the retry, whose calls overwrite the last error; the message then tells why the
  // first attempt failed.
  DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED && SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL) &&
      DeleteFileW(path.c_str())) {
    return {};
  }
  return fail("cannot remove", path, err);
}

// Works like delete_file, but for a folder, which has to be empty. A directory link counts as
// empty whatever its target holds.
FsResult<> remove_dir(const fs::path& path) {
  if (RemoveDirectoryW(path.c_str())) return {};
  DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED && SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_DIRECTORY) &&
      RemoveDirectoryW(path.c_str())) {
    return {};
  }
  return fail("cannot remove", path, err);
}

}  // namespace

// Follows links: the open lacks the reparse flag, so a link reports its target and a dangling one
// fails. Use link_metadata to see the entry itself. Backup semantics are what allow a folder to be
// opened.
FsResult<Metadata> metadata(const fs::path& path) {
  Handle f{CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail("cannot read", path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(f.h, &info)) return fail("cannot read", path);
  Metadata m;
  m.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory : EntryKind::file;
  // Folders report size 0, whatever the system gives.
  m.size = m.kind == EntryKind::file ? size_of(info.nFileSizeHigh, info.nFileSizeLow) : 0;
  m.modified = from_filetime(info.ftLastWriteTime);
  return m;
}

// Describes the entry itself, so a dangling link succeeds here although metadata fails on it.
FsResult<Metadata> link_metadata(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return fail("cannot read", path);
  Metadata m;
  m.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory : EntryKind::file;
  // The extra lookup is made only for reparse points. One whose tag is not a name surrogate stays
  // an ordinary entry and, if a file, keeps its size.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) m.is_link = IsReparseTagNameSurrogate(reparse_tag(path));
  m.size = m.kind == EntryKind::file && !m.is_link ? size_of(data.nFileSizeHigh, data.nFileSizeLow) : 0;
  m.modified = from_filetime(data.ftLastWriteTime);
  return m;
}

FsResult<> set_modified(const fs::path& path, FileTime time) {
  // Backup semantics open folders too; the reparse flag keeps a link's target untouched.
  Handle f{CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail("cannot set the time of", path);
  const FILETIME written = to_filetime(time);
  // The two nulls leave the creation and access times as they are.
  if (!SetFileTime(f.h, nullptr, nullptr, &written)) return fail("cannot set the time of", path);
  return {};
}

// Works from the deepest existing folder down. For D:\a\b\c with only D:\a present, the calls
// climb to a, which returns at once, then b is created, then c. Folders already made stay when a
// later step fails.
FsResult<> create_dirs(const fs::path& path) {
  if (path.empty()) return fail("cannot create folder", path, ERROR_PATH_NOT_FOUND);
  if (const auto m = metadata(path)) {
    if (m->kind == EntryKind::directory) return {};
    return fail("cannot create folder", path, ERROR_ALREADY_EXISTS);
  }
  const fs::path parent = path.parent_path();
  // Stops at a root such as C:\, which has no relative part and cannot be created; the comparison
  // with path keeps the recursion from calling itself with the same path.
  if (!parent.empty() && parent != path && parent.has_relative_path()) {
    if (auto r = create_dirs(parent); !r) return r;
  }
  // Another process may create the folder after the check above, so an existing entry is accepted
  // for now.
  if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return fail("cannot create folder", path);
  }
  // Settles what that entry is: a file of the same name is still an error.
  const auto m = metadata(path);
  if (!m || m->kind != EntryKind::directory) return fail("cannot create folder", path, ERROR_ALREADY_EXISTS);
  return {};
}

// Fails with kind exists when anything has that name, so success means this call made the folder.
FsResult<> create_dir_exclusive(const fs::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return fail("cannot create folder", path);
  return {};
}

namespace {

// A file on a disk: a device or pipe reached by a path (\\.\ names) is refused, as on Linux.
FsResult<> open_regular(const fs::path& path, Handle& in) {
  // Full sharing lets others write, rename or delete the file meanwhile. Backup semantics let a
  // folder open too, so that the check below can name the real reason.
  in.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (in.h == INVALID_HANDLE_VALUE) return fail("cannot open", path);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(in.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.h, &info)) {
    // The text is fixed because a handle of the wrong type need not leave a last error to quote.
    return std::unexpected(FsError{FsErrorKind::other, "cannot read " + path_to_display(path) + ": not a regular file"});
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail("cannot read", path, ERROR_DIRECTORY);
  return {};
}

}  // namespace

// A longer file is cut at max_bytes, not refused. With a limit of 70000 and a larger file, the
// reads ask for 65536 and then 4464 bytes. A limit of 0 still opens and checks the file, then
// returns an empty string.
FsResult<std::string> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  Handle in;
  if (auto opened = open_regular(path, in); !opened) return std::unexpected(opened.error());
  std::string out;
  std::vector<char> buf(1 << 16);
  while (out.size() < max_bytes) {
    const auto want = static_cast<DWORD>(std::min<std::uint64_t>(buf.size(), max_bytes - out.size()));
    DWORD n = 0;
    if (!ReadFile(in.h, buf.data(), want, &n, nullptr)) return fail("cannot read", path);
    if (n == 0) break;
    out.append(buf.data(), n);
  }
  return out;
}

// Opens the file and closes it again, so the answer holds only for that moment.
FsResult<> check_regular_file(const fs::path& path) {
  Handle in;
  return open_regular(path, in);
}

// An existing target is overwritten. The message names the source, whichever side failed.
FsResult<> copy_file(const fs::path& from, const fs::path& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return fail("cannot copy", from);
  return {};
}

FsResult<> copy_file_exclusive(const fs::path& from, const fs::path& to) {
  // Fail-if-exists opens the target with CREATE_NEW, which also refuses a dangling link.
  if (!CopyFileW(from.c_str(), to.c_str(), TRUE)) {
    const DWORD err = GetLastError();
    // An existing target is reported under its own name and with kind exists; other failures name
    // the source.
    return fail(err == ERROR_FILE_EXISTS ? "cannot create" : "cannot copy", err == ERROR_FILE_EXISTS ? to : from, err);
  }
  return {};
}

FsResult<> copy_link(const fs::path& from, const fs::path& to) {
  // The reparse data itself is copied, so a junction stays a junction and a symbolic link a
  // symbolic link (which needs the right to create one); the target is never opened.
  const DWORD attrs = GetFileAttributesW(from.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return fail("cannot read", from);
  std::vector<char> data(16 * 1024);  // the largest reparse buffer there is
  DWORD length = 0;
  {
    Handle src{CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (src.h == INVALID_HANDLE_VALUE) return fail("cannot read link", from);
    // length receives the size actually used; only that many bytes are written to the new link.
    if (!DeviceIoControl(src.h, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &length, nullptr)) {
      return fail("cannot read link", from);
    }
  }
  const bool folder = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A folder link needs a real folder to carry the reparse data, so it is made first and opened
  // below, while a file is created by that open. Both ways refuse an existing target.
  if (folder && !CreateDirectoryW(to.c_str(), nullptr)) return fail("cannot create link", to);
  DWORD err = ERROR_SUCCESS;
  {
    Handle dst{CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, folder ? OPEN_EXISTING : CREATE_NEW,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
    if (dst.h == INVALID_HANDLE_VALUE) {
      // Saved before the clean-up, which may overwrite it.
      err = GetLastError();
      if (folder) RemoveDirectoryW(to.c_str());
      return fail("cannot create link", to, err);
    }
    DWORD returned = 0;
    if (!DeviceIoControl(dst.h, FSCTL_SET_REPARSE_POINT, data.data(), length, nullptr, 0, &returned, nullptr)) {
      // Only noted here: the handle shares nothing, so the entry cannot be deleted until the block
      // has closed it.
      err = GetLastError();
    }
  }
  if (err != ERROR_SUCCESS) {
    (void)(folder ? RemoveDirectoryW(to.c_str()) : DeleteFileW(to.c_str()));
    return fail("cannot create link", to, err);
  }
  return {};
}

// An existing file is emptied first, and nobody else can open it during the write. A failure part
// way leaves what was written so far.
FsResult<> write_file(const fs::path& path, std::string_view bytes) {
  Handle f{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail("cannot create", path);
  for (std::size_t done = 0; done < bytes.size();) {
    // WriteFile takes a 32-bit count, so large content goes in pieces of at most 1 GiB: 2.5 GiB
    // takes 1, 1 and 0.5.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(f.h, bytes.data() + done, chunk, &written, nullptr)) return fail("cannot write", path);
    done += written;
  }
  return {};
}

// With no flags the move neither replaces a target nor copies across volumes, so a file cannot be
// moved to another drive this way.
FsResult<> rename_path(const fs::path& from, const fs::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return fail("cannot move", from);
  return {};
}

FsResult<> rename_exclusive(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move refuses any existing target.
  return rename_path(from, to);
}

FsResult<> replace_file(const fs::path& from, const fs::path& to) {
  // Someone reading the old file (a scanner, a preview, another job) blocks the replace for a moment.
  for (int attempt = 0;; ++attempt) {
    // Write-through makes the call return only once the move has reached the disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD err = GetLastError();
    // Attempts 0 to 25 make 26 tries with 25 pauses of 20 ms, so about half a second at least. An
    // error other than these two ends the loop at once.
    if (attempt >= 25 || (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION)) break;
    Sleep(20);
  }
  return fail("cannot replace", to);
}

FsResult<> remove_entry(const fs::path& path) {
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return fail("cannot remove", path);
  // A junction or directory link is removed as a folder entry, which leaves its target alone.
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? remove_dir(path) : delete_file(path);
}

// Deletes a tree without entering links: link_metadata looks at the entry itself, so a directory
// link is removed as one entry.
FsResult<> remove_all(const fs::path& path) {
  const auto meta = link_metadata(path);
  if (!meta) return std::unexpected(meta.error());
  if (meta->kind != EntryKind::directory) return delete_file(path);
  if (meta->is_link) return remove_dir(path);
  auto entries = list_dir(path);
  if (!entries) return std::unexpected(entries.error());
  FsResult<> first{};
  for (const auto& e : *entries) {
    // A failed child does not stop the others; only the first error is kept. The qualified name is
    // needed because the argument's type would otherwise also bring in
    // std::filesystem::remove_all.
    if (auto r = platform::remove_all(e.path); !r && first) first = r;
  }
  // With a child left behind the folder is not empty, so its removal is not tried.
  if (!first) return first;
  return remove_dir(path);
}

FsResult<std::vector<DirEntry>> list_dir(const fs::path& path) {
  WIN32_FIND_DATAW data{};
  const fs::path pattern = path / L"*";
  // The basic level leaves out short 8.3 names, and the large fetch gets more entries per request.
  const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return fail("cannot list", path);
  std::unique_ptr<void, decltype(&FindClose)> guard(find, &FindClose);
  std::vector<DirEntry> out;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    // A name that is not valid UTF-16 has no UTF-8 form, so its name stays empty; the path still
    // reaches the entry.
    DirEntry e{path / std::wstring(name), std::nullopt};
    if (!win32::has_unpaired_surrogate(name)) e.name = win32::narrow(name);
    out.push_back(std::move(e));
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns false both at the end and on failure, and only the last error tells them
  // apart. On failure the part already listed is thrown away.
  if (const DWORD err = GetLastError(); err != ERROR_NO_MORE_FILES) return fail("cannot list", path, err);
  return out;
}

// Resolves links, since the open follows them; the path must therefore exist. Access 0 is enough
// to ask for a name and needs no right to read the content.
FsResult<fs::path> real_path(const fs::path& path) {
  Handle f{CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (f.h == INVALID_HANDLE_VALUE) return fail("cannot resolve", path);
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(f.h, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return fail("cannot resolve", path);
    // On success n leaves out the terminator; when the buffer is too small, n is the size needed
    // with it. A name of 300 characters first gives 301, the buffer grows to 302, and the second
    // call returns 300.
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n + 1);
  }
  // Tested first because the shorter prefix matches here too. \\?\UNC\srv\share becomes
  // \\srv\share, and \\?\C:\a becomes C:\a.
  if (buf.starts_with(L"\\\\?\\UNC\\")) {
    buf = L"\\\\" + buf.substr(8);
  } else if (buf.starts_with(L"\\\\?\\")) {
    buf = buf.substr(4);
  }
  return fs::path(buf);
}

}  // namespace quorvantel::platform
