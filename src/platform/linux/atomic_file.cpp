/*
 * Replaces a file's content so that a reader finds either the old bytes or the new ones, and reads
 * regular files whole. The write path builds a temporary file, flushes and closes it, renames it
 * over the target and then flushes the folder; that order is what keeps a crash from leaving a
 * half-written target. A failed step comes back with its errno, and a leftover temporary file is
 * unlinked. read_file stands apart and tells a missing file from other failures.
 */
#include "platform/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <system_error>


namespace quorvantel::platform {
namespace {

std::string reason(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string errno_text(std::string_view what, int err) {
  std::string out(what);
  out += ": ";
  out += reason(err);
  return out;
}

// The folder whose entry a rename changes: a.txt gives ".", /a.txt gives "/", and /x/a.txt gives
// "/x".
std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now so the error of close (a late write-back failure on some file systems) is seen.
  int close() {
    const int r = ::close(fd_);
    // Cleared whatever close returned: the number may already belong to another open file, which
    // the destructor would then close.
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than offered: after 10 of 25, the loop goes on with the last 15.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct TempFailure {
  // Holds a trailing space, since the caller appends the temporary name to it.
  const char* step = nullptr;  // null: written
  int err = 0;
};

// Writes and flushes the temporary file; `created` tells whether there is one to remove.
TempFailure write_temp(const std::string& temp, std::string_view bytes, std::optional<std::int64_t> modified,
                       bool& created) {
  // O_EXCL makes an existing name fail with EEXIST instead of opening a file that belongs to
  // someone else.
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return {"create ", errno};
  created = true;
  if (!write_all(fd.get(), bytes)) return {"write ", errno};
  // Set after the writing, because each write moves the modification time. The value is in
  // nanoseconds: 1'500'000'000 becomes 1 s and 500'000'000 ns.
  if (modified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {*modified / 1'000'000'000, *modified % 1'000'000'000}};
    if (::futimens(fd.get(), times) != 0) return {"date ", errno};
  }
  if (::fsync(fd.get()) != 0) return {"flush ", errno};
  if (fd.close() != 0) return {"close ", errno};
  return {};
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::string& path, std::string_view bytes,
                                                       std::optional<std::int64_t> modified) {
  std::string temp;
  bool created = false;
  TempFailure failure;
  for (int attempt = 0; attempt < 4; ++attempt) {
    temp = atomic_temp_name(path);
    created = false;
    failure = write_temp(temp, bytes, modified, created);
    // Only a taken name is worth another try; a full disk or a missing folder ends the loop at
    // once.
    if (!failure.step || failure.err != EEXIST) break;
  }
  if (failure.step) {
    if (created) ::unlink(temp.c_str());
    return std::unexpected(errno_text(failure.step + temp, failure.err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text("replace " + path, err));
  }
  // The rename itself lives in the folder; without this a power cut may bring the old name back.
  const std::string folder = folder_of(path);
  // From here on path already holds the new bytes, so an error means only that the rename may not
  // be on disk yet.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(errno_text("open folder " + folder, errno));
  if (::fsync(dir.get()) != 0) return std::unexpected(errno_text("flush folder " + folder, errno));
  return {};
}

std::expected<std::string, ReadFileError> read_file(const std::string& path) {
  // O_NONBLOCK: a FIFO put in a file's place must not stop the reader; it is refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    const int err = errno;
    return std::unexpected(ReadFileError{err == ENOENT, reason(err)});
  }
  // Asked of the open descriptor, so the checks are about the very file that is read. Opening a
  // folder for reading succeeds, so it has to be caught here.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(ReadFileError{false, reason(errno)});
  if (S_ISDIR(st.st_mode)) return std::unexpected(ReadFileError{false, "is a folder"});
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFileError{false, "not a regular file"});
  std::string out;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFileError{false, reason(errno)});
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace quorvantel::platform
