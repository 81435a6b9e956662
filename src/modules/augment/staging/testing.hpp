#pragma once
// For tests only: point STAGING_ROOT at a fresh folder, whatever it held.

#include <filesystem>

namespace quorvantel::modules::augment::staging::testing {

void override_staging_root(std::filesystem::path root);

}  // namespace quorvantel::modules::augment::staging::testing
