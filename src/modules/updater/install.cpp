/*
 * Chains download and install: install_package runs only when download_verified returned a
 * package, and the error of either step is passed on unchanged.
 */
#include "modules/updater/install.hpp"

namespace quorvantel::modules::updater {

std::expected<void, std::string> download_and_install(const FoundUpdate& found, const std::filesystem::path& temp_root,
                                                      const ChunkFn& on_chunk, const std::function<void()>& on_finish,
                                                      const InstallSeams& seams) {
  auto package = download_verified(found, temp_root, on_chunk, on_finish);
  if (!package) return std::unexpected(package.error());
  return install_package(*package, seams);
}

}  // namespace quorvantel::modules::updater
