// A junction made by hand: FSCTL_SET_REPARSE_POINT with a mount-point buffer, as
// "mklink /J" does.

#include "support/links.hpp"

#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace quorvantel::testing {
namespace {

// The fixed 16 bytes ahead of the path text. Offsets and lengths are in bytes, the offsets counted
// from the end of this header.
struct MountPointHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};

// Makes an empty directory, then turns it into a junction. Both paths are made absolute, as a
// junction cannot hold a relative target.
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
  const std::wstring print = std::filesystem::absolute(target).wstring();
  const WORD sub_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  const std::size_t path_bytes = sub_bytes + sizeof(wchar_t) + print_bytes + sizeof(wchar_t);
  std::vector<char> buf(sizeof(MountPointHeader) + path_bytes, 0);
  // The data length leaves out the first 8 header bytes. For C:\t the substitute takes 16 bytes
  // and the print name 8; with two 2-byte terminators path_bytes is 28, the data length 36 and the
  // print offset 18.
  MountPointHeader h{IO_REPARSE_TAG_MOUNT_POINT, static_cast<WORD>(8 + path_bytes), 0, 0, sub_bytes,
                     static_cast<WORD>(sub_bytes + sizeof(wchar_t)), print_bytes};
  std::memcpy(buf.data(), &h, sizeof h);
  char* paths = buf.data() + sizeof h;
  std::memcpy(paths, substitute.data(), sub_bytes);
  // The skipped wchar_t stays zero from the buffer's fill and ends the substitute name.
  std::memcpy(paths + sub_bytes + sizeof(wchar_t), print.data(), print_bytes);

  const HANDLE dir = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr,
                                  0, &returned, nullptr);
  CloseHandle(dir);
  // The plain directory must go, or the symbolic link make_dir_link tries next would find its name
  // taken.
  if (!ok) RemoveDirectoryW(link.c_str());
  return ok != 0;
}

}  // namespace

bool make_dir_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  if (make_junction(target, link)) return true;
  return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// No junction to try first here: junctions lead to directories only.
bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

// Probes once per process with a real link in the temp folder; later calls return the stored
// answer.
bool links_supported() {
  static const bool supported = [] {
    wchar_t tmp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, tmp);
    const std::filesystem::path base = std::filesystem::path(tmp) / L"qv-link-probe";
    CreateDirectoryW(base.c_str(), nullptr);
    CreateDirectoryW((base / L"t").c_str(), nullptr);
    // Made and seen as a reparse point: wine 8 may create something it cannot read back.
    const bool made = make_dir_link(base / L"t", base / L"l");
    // Reads the attributes of the link itself, without following it.
    const DWORD attrs = GetFileAttributesW((base / L"l").c_str());
    const bool ok = made && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!ok) std::fprintf(stderr, "links: cannot create a junction here (error %lu)\n", GetLastError());
    // Removes the link and not its target; the base goes last because it must be empty.
    RemoveDirectoryW((base / L"l").c_str());
    RemoveDirectoryW((base / L"t").c_str());
    RemoveDirectoryW(base.c_str());
    return ok;
  }();
  return supported;
}

// Neither way of linking needs the target to exist.
bool make_dangling_link(const std::filesystem::path& missing_target, const std::filesystem::path& link) {
  return make_dir_link(missing_target, link);
}

}  // namespace quorvantel::testing
