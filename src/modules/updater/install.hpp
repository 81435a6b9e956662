#pragma once
// Installing a verified package, one implementation per target, with the steps that end or
// replace the process behind seams the tests replace.
//   Windows: the package is an MSI (msiexec /i "<file>" /passive) or a setup program (run
//   without arguments), started through the shell with its result checked. Pending writes
//   are drained before the start and again after it; then the process ends with 0.
//   Linux: the package is the new executable; it is written beside the running one, synced,
//   made 0755 and renamed over it; then pending writes are drained and the program is started
//   again in place of this process, with no arguments.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "modules/updater/package.hpp"

namespace quorvantel::modules::updater {

struct InstallSeams {
  std::function<void()> drain_pending_writes;
  // Windows: ends the process once the installer runs. The product's does not return.
  std::function<void(int code)> end_process;
  // Windows: starts `program` with `parameters` through the shell; an error says why not.
  std::function<std::expected<void, std::string>(const Launch&)> start;
  // Linux: runs the replaced executable in place of this process. The product's returns only
  // with the reason it could not.
  std::function<std::expected<void, std::string>(const std::filesystem::path&)> restart;
  // Linux: the executable to replace; the product's is the running one.
  std::filesystem::path executable;
};

// The product's seams for this target; `drain` writes the pending state files.
InstallSeams product_seams(std::function<void()> drain);

// Returns only when a seam returned (tests) or with the reason the install failed; a failure
// changes nothing the user owns.
std::expected<void, std::string> install_package(Package& package, const InstallSeams& seams);

// Downloads, verifies and installs `found`.
std::expected<void, std::string> download_and_install(const FoundUpdate& found, const std::filesystem::path& temp_root,
                                                      const ChunkFn& on_chunk, const std::function<void()>& on_finish,
                                                      const InstallSeams& seams);

}  // namespace quorvantel::modules::updater
