// POSIX file system. Removal walks with lstat and unlinks links themselves, so nothing
// outside the tree being removed is ever touched.

#include "platform/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/names.hpp"
#include "util/utf8.hpp"

namespace quorvantel::platform {
namespace {

namespace fs = std::filesystem;

// ENOTDIR means that a part of the path is not a folder, so nothing can exist there and it counts
// as not_found like ENOENT.
FsError error_of(std::string_view what, const fs::path& path, int err) {
  const FsErrorKind kind = err == ENOENT || err == ENOTDIR ? FsErrorKind::not_found
                           : err == EEXIST                 ? FsErrorKind::exists
                                                           : FsErrorKind::other;
  std::string msg(what);
  msg += ' ';
  msg += path_to_display(path);
  msg += ": ";
  msg += std::strerror(err);
  return {kind, std::move(msg)};
}

// The default err is taken at the call, so a bare call must directly follow the failed system
// call; anything between them may overwrite errno.
std::unexpected<FsError> fail(std::string_view what, const fs::path& path, int err = errno) {
  return std::unexpected(error_of(what, path, err));
}

// Links, FIFOs, sockets and devices leave kind at its default. The time is one count of
// nanoseconds: 2 s and 5 ns give 2'000'000'005.
Metadata from_stat(const struct stat& st) {
  Metadata m;
  if (S_ISREG(st.st_mode)) {
    m.kind = EntryKind::file;
  } else if (S_ISDIR(st.st_mode)) {
    m.kind = EntryKind::directory;
  }
  m.is_link = S_ISLNK(st.st_mode);
  m.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  m.modified = static_cast<FileTime>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return m;
}

// open_regular fills one of these through a reference, so the descriptor closes in the caller's
// scope. Code that closes by hand must set fd to -1, or the destructor would close that number
// again.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::unexpected<FsError> not_regular(std::string_view what, const fs::path& path) {
  return std::unexpected(FsError{FsErrorKind::other, std::string(what) + " " + path_to_display(path) + ": not a regular file"});
}

// Opens a regular file for reading. Opening a FIFO blocks and a device may never end: look
// before opening, and again after (O_NONBLOCK keeps a FIFO swapped in meanwhile from blocking
// the open); a socket cannot be opened at all.
FsResult<> open_regular(const fs::path& from, std::string_view what, Fd& in, struct stat& st) {
  if (::stat(from.c_str(), &st) != 0) return fail("cannot read", from);
  if (S_ISDIR(st.st_mode)) return fail(what, from, EISDIR);
  if (!S_ISREG(st.st_mode)) return not_regular(what, from);
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in.fd < 0) return fail("cannot open", from);
  // st is filled again from the descriptor, so the type check and the mode used by copy_contents
  // belong to the file really opened.
  if (::fstat(in.fd, &st) != 0) return fail("cannot read", from);
  if (S_ISDIR(st.st_mode)) return fail(what, from, EISDIR);
  if (!S_ISREG(st.st_mode)) return not_regular(what, from);
  return {};
}

// Null offsets make each method advance the descriptors' own positions, so a fallback goes on
// where the previous one stopped. On a copy error a target made with O_EXCL is removed, while one
// opened with O_TRUNC stays as far as it was written.
FsResult<> copy_contents(const fs::path& from, const fs::path& to, int open_flags) {
  struct stat st {};
  Fd in;
  if (auto opened = open_regular(from, "cannot copy", in, st); !opened) return opened;
  // The source's permission bits count only when open creates the file, less the umask; an
  // existing target keeps its own.
  Fd out{::open(to.c_str(), O_WRONLY | O_CLOEXEC | open_flags, st.st_mode & 07777)};
  if (out.fd < 0) return fail("cannot create", to);
  const bool exclusive = (open_flags & O_EXCL) != 0;
  auto abandon = [&](std::string_view what, const fs::path& p, int err) -> FsResult<> {
    if (exclusive) ::unlink(to.c_str());  // ours alone: it did not exist before
    return fail(what, p, err);
  };
  // In-kernel copies first (they may share extents), then sendfile, then plain reads.
  bool use_range = true, use_sendfile = true;
  char buf[1 << 16];
  for (;;) {
    ssize_t n;
    if (use_range) {
      n = ::copy_file_range(in.fd, nullptr, out.fd, nullptr, 1 << 30, 0);
      // These codes say that this way of copying is not available here, so the next one is tried.
      // A real error such as ENOSPC ends the copy.
      if (n < 0 && (errno == EINVAL || errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP)) {
        use_range = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return abandon("cannot copy to", to, errno);
      if (n == 0) break;
      continue;
    }
    if (use_sendfile) {
      n = ::sendfile(out.fd, in.fd, nullptr, 1 << 30);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        use_sendfile = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return abandon("cannot copy to", to, errno);
      if (n == 0) break;
      continue;
    }
    n = ::read(in.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandon("cannot read", from, errno);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return abandon("cannot write", to, errno);
      done += w;
    }
  }
  // Closed by hand because a delayed write error may show only here, and the destructor would drop
  // it.
  if (::close(out.fd) != 0) {
    out.fd = -1;
    return abandon("cannot write", to, errno);
  }
  out.fd = -1;
  return {};
}

}  // namespace

// Follows links, so is_link is false and a dangling link is not_found; link_metadata describes the
// link itself.
FsResult<Metadata> metadata(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail("cannot read", path);
  return from_stat(st);
}

FsResult<Metadata> link_metadata(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail("cannot read", path);
  return from_stat(st);
}

FsResult<> set_modified(const fs::path& path, FileTime time) {
  // UTIME_OMIT keeps the access time, and AT_SYMLINK_NOFOLLOW dates a link itself rather than its
  // target.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {time / 1'000'000'000, time % 1'000'000'000}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return fail("cannot set the time of", path);
  return {};
}

// Climbs to the nearest folder that exists and makes the missing ones on the way back: with only
// /a present, /a/b/c makes /a/b first. A relative name such as x has an empty parent, which ends
// the climb.
FsResult<> create_dirs(const fs::path& path) {
  if (path.empty()) return fail("cannot create folder", path, ENOENT);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return fail("cannot create folder", path, EEXIST);
  }
  const fs::path parent = path.parent_path();
  if (!parent.empty() && parent != path) {
    if (auto r = create_dirs(parent); !r) return r;
  }
  // EEXIST is no failure yet: another process may have made the folder, or path ends in a slash
  // and the parent call made it. The stat below settles it.
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return fail("cannot create folder", path);
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("cannot create folder", path, EEXIST);
  return {};
}

FsResult<> create_dir_exclusive(const fs::path& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return fail("cannot create folder", path);
  return {};
}

// Stops at max_bytes without an error, so a result of exactly that size may be only the start of
// the file. With 100000 and full reads, the requests are 65536 and then 34464 bytes.
FsResult<std::string> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  struct stat st {};
  Fd in;
  if (auto opened = open_regular(path, "cannot read", in, st); !opened) return std::unexpected(opened.error());
  std::string out;
  char buf[1 << 16];
  while (out.size() < max_bytes) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, max_bytes - out.size()));
    const ssize_t n = ::read(in.fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("cannot read", path);
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

FsResult<> check_regular_file(const fs::path& path) {
  struct stat st {};
  Fd in;
  return open_regular(path, "cannot read", in, st);
}

FsResult<> copy_file(const fs::path& from, const fs::path& to) {
  return copy_contents(from, to, O_CREAT | O_TRUNC);
}

FsResult<> copy_file_exclusive(const fs::path& from, const fs::path& to) {
  // O_EXCL also refuses a dangling link, so nothing is written through it.
  return copy_contents(from, to, O_CREAT | O_EXCL);
}

FsResult<> copy_link(const fs::path& from, const fs::path& to) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return fail("cannot read link", from);
    // Only a result shorter than the buffer is known to be complete. The target text is copied as
    // it stands, so a relative one resolves from the new link's folder.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (::symlink(target.c_str(), to.c_str()) != 0) return fail("cannot create link", to);
  return {};
}

FsResult<> write_file(const fs::path& path, std::string_view bytes) {
  Fd out{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return fail("cannot create", path);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return fail("cannot write", path);
    done += static_cast<std::size_t>(w);
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) return fail("cannot write", path);
  return {};
}

// Replaces an existing file. A move to another file system fails; there is no fallback to copying.
FsResult<> rename_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail("cannot move", from);
  return {};
}

FsResult<> rename_exclusive(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return fail("cannot move", from);
  // A file system without RENAME_NOREPLACE: check first (a plain rename would replace a file,
  // or an empty folder).
  struct stat st {};
  // lstat, so a dangling link also counts as taken.
  if (::lstat(to.c_str(), &st) == 0) return fail("cannot move", to, EEXIST);
  return rename_path(from, to);
}

FsResult<> replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail("cannot replace", to);
  return {};
}

FsResult<> remove_entry(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail("cannot remove", path);
  const int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0) return fail("cannot remove", path);
  return {};
}

// Works depth first, since rmdir takes only an empty folder. list_dir closes the folder before the
// recursion, so deep trees do not pile up open descriptors.
FsResult<> remove_all(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail("cannot remove", path);
  if (S_ISDIR(st.st_mode)) {
    auto entries = list_dir(path);
    if (!entries) return std::unexpected(entries.error());
    FsResult<> first{};
    for (const auto& e : *entries) {
      // The prefix is needed: with a std::filesystem::path argument, a plain call would also find
      // the standard remove_all. A failed entry does not stop its siblings; the first error is
      // returned.
      if (auto r = platform::remove_all(e.path); !r && first) first = r;
    }
    if (!first) return first;
    if (::rmdir(path.c_str()) != 0) return fail("cannot remove", path);
    return {};
  }
  if (::unlink(path.c_str()) != 0) return fail("cannot remove", path);
  return {};
}

FsResult<std::vector<DirEntry>> list_dir(const fs::path& path) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
  if (!dir) return fail("cannot list", path);
  std::vector<DirEntry> out;
  for (;;) {
    // readdir returns null both at the end and on error, and only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const dirent* d = ::readdir(dir.get());
    if (d == nullptr) {
      if (errno != 0) return fail("cannot list", path);
      break;
    }
    const std::string_view name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e{path / fs::path(std::string(name)), std::nullopt};
    // For other names only path is filled; it keeps the raw bytes, so remove_all can still reach
    // the entry.
    if (util::is_valid_utf8(name)) e.name = std::string(name);
    out.push_back(std::move(e));
  }
  return out;
}

FsResult<fs::path> real_path(const fs::path& path) {
  // With a null buffer realpath allocates the result with malloc, hence std::free.
  std::unique_ptr<char, void (*)(void*)> r(::realpath(path.c_str(), nullptr), std::free);
  if (!r) return fail("cannot resolve", path);
  return fs::path(r.get());
}

}  // namespace quorvantel::platform
