#include "modules/augment/archive/file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvantel::modules::augment::archive {

zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_file_create(path.c_str(), 0, -1, error);
}

std::FILE* open_for_reading(const std::filesystem::path& path) {
  // Opening a FIFO would block and a device never ends: neither is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A folder opens as fopen opens it; its first read says what it is.
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool seek_for_reading(std::FILE* file, std::uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

}  // namespace quorvantel::modules::augment::archive
