// The Linux twin of the installer start: the package is the program itself.
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "log/log.hpp"
#include "modules/updater/install.hpp"
#include "modules/updater/updater.hpp"
#include "platform/atomic_file.hpp"

namespace quorvantel::modules::updater {
namespace {

// Reads errno, so call it before anything else can overwrite the value.
std::string reason() { return std::strerror(errno); }

std::filesystem::path running_executable() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long path without an error, so a result that fills all 4096 bytes counts as
  // cut and gives an empty path; 4095 is the longest accepted.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// Writes `from` to a new file beside `target`, syncs it, makes it 0755 and renames it over
// `target`; the target stays as it was on any failure.
std::expected<void, std::string> replace_executable(const std::filesystem::path& from, const std::filesystem::path& target) {
  const std::string temp = platform::atomic_temp_name(target.string());
  // O_EXCL refuses a name that already exists, so no other file is overwritten. Until the copy is
  // complete, only the owner has access.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(reason());
  // The argument is built before the body runs, so fail(reason()) captures errno before close and
  // unlink can change it.
  auto fail = [&](std::string why) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(std::move(why));
  };
  std::ifstream in(from, std::ios::binary);
  if (!in) return fail("cannot read the package");
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read comes up short and sets the fail state, but gcount still tells how much
    // arrived: 2.5 MiB is read as 1, 1 and 0.5 MiB, and then the loop ends.
    std::size_t left = static_cast<std::size_t>(in.gcount());
    const char* p = buf.data();
    while (left > 0) {
      // write may take fewer bytes than asked, so the pointer and the remainder advance by what
      // was taken; an interrupted call is repeated unchanged.
      const ssize_t w = ::write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(reason());
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  // Reaching the end also sets the fail bit, so only the bad bit marks a real read error.
  if (in.bad()) return fail("cannot read the package");
  // The mode given to open is narrowed by the umask; fchmod sets it exactly.
  if (::fchmod(fd, 0755) != 0) return fail(reason());
  // The contents must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(reason());
  // From here on fail is not used, as it would close the descriptor a second time.
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(reason());
  }
  // The running process keeps the old file open through its inode, so replacing the name does not
  // disturb it.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const std::string why = reason();
    ::unlink(temp.c_str());
    return std::unexpected(why);
  }
  // The rename itself must survive a crash too.
  if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::string> exec_in_place(const std::filesystem::path& program) {
  // Whatever a library opened without close-on-exec must not reach the new program.
  (void)::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  // A successful execv discards this process without running destructors, so buffered log lines
  // must go out now.
  log::flush();
  const std::string path = program.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only when execv failed.
  return std::unexpected("cannot restart " + path + ": " + reason());
}

}  // namespace

Target this_target(std::string_view installer_kind) { return {"linux", "x86_64", std::string(installer_kind)}; }

InstallSeams product_seams(std::function<void()> drain) {
  InstallSeams seams;
  seams.drain_pending_writes = std::move(drain);
  seams.restart = exec_in_place;
  // Resolved now, because after the rename /proc/self/exe would name the old, deleted file.
  seams.executable = running_executable();
  return seams;
}

std::expected<void, std::string> install_package(Package& package, const InstallSeams& seams) {
  const auto& target = seams.executable;
  if (target.empty()) return std::unexpected("cannot find the running program");
  if (auto replaced = replace_executable(package.file(), target); !replaced)
    return std::unexpected("cannot replace " + target.string() + ": " + replaced.error());
  log::info(kLogTarget, "updater: replaced {}", target.string());
  // Drained once the replacement is in place and before the restart, because a successful restart
  // never comes back to do it.
  if (seams.drain_pending_writes) seams.drain_pending_writes();
  if (seams.restart) return seams.restart(target);
  return {};
}

}  // namespace quorvantel::modules::updater
