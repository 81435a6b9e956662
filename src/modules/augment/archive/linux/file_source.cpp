#include "modules/augment/archive/file_source.hpp"

namespace quorvantel::modules::augment::archive {

zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_file_create(path.c_str(), 0, -1, error);
}

std::FILE* open_for_reading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

bool seek_for_reading(std::FILE* file, std::uint64_t offset) { return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

}  // namespace quorvantel::modules::augment::archive
