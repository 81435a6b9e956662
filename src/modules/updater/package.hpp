#pragma once
// Fetching and checking an update package: streamed chunk by chunk into a file of a fresh
// private folder under the temporary folder (never held in memory), size-capped, then checked
// against its minisign signature. On every failure the folder goes again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modules/updater/found_update.hpp"

namespace quorvantel::modules::updater {

// The downloaded package; its folder is removed with this object unless it is kept (the
// Windows installer runs from it after the process ended).
class Package {
 public:
  Package() = default;
  Package(std::filesystem::path folder, std::filesystem::path file) : folder_(std::move(folder)), file_(std::move(file)) {}
  Package(Package&& other) noexcept;
  Package& operator=(Package&&) = delete;
  ~Package();

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& file() const { return file_; }
  // Gives the file a new name in its folder (the Windows shell runs programs by extension).
  std::expected<void, std::string> rename_to(std::string_view name);
  void keep() { keep_ = true; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  bool keep_ = false;
};

// Called for every chunk with its length and the announced Content-Length, if any.
using ChunkFn = std::function<void(std::uint64_t length, std::optional<std::uint64_t> content_length)>;

// Downloads the package of `found` into a new folder under `temp_root`, calls `on_finish` when
// the body is complete, then verifies the signature. The address must be https.
std::expected<Package, std::string> download_verified(const FoundUpdate& found, const std::filesystem::path& temp_root,
                                                      const ChunkFn& on_chunk, const std::function<void()>& on_finish);

// What an installer package is, from its first bytes.
enum class PackageKind { msi, program };
std::expected<PackageKind, std::string> package_kind(std::string_view head);
// How many first bytes package_kind wants to see (a PE file's header offset lies in them).
inline constexpr std::size_t kPackageHeadBytes = 4096;

// The program and parameters that install a package of that kind from `file`.
struct Launch {
  std::string program;
  std::string parameters;
};
Launch installer_launch(PackageKind kind, const std::string& file);

}  // namespace quorvantel::modules::updater
