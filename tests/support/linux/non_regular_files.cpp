/*
 * Creates one file-system entry that is not a regular file, or a link to one, and reports whether
 * that worked.
 */
#include "support/non_regular_files.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quorvantel::testing {

bool make_special(Special kind, const std::filesystem::path& at) {
  switch (kind) {
    case Special::fifo:
      return ::mkfifo(at.c_str(), 0600) == 0;
    case Special::socket: {
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // The path needs room for its final zero byte: with Linux's 108-byte sun_path, 107 bytes fit
      // and 108 are refused.
      if (at.native().size() >= sizeof addr.sun_path) return false;
      std::memcpy(addr.sun_path, at.c_str(), at.native().size());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0) return false;
      // The entry stays after the socket is closed; nobody listens on it.
      const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      return bound;
    }
    case Special::device_link:
      // A link needs no privilege, unlike making a device node.
      return ::symlink("/dev/zero", at.c_str()) == 0;
  }
  return false;
}

}  // namespace quorvantel::testing
