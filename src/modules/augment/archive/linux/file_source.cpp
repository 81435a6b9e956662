#include "modules/augment/archive/file_source.hpp"

namespace quorvantel::modules::augment::archive {

zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_file_create(path.c_str(), 0, -1, error);
}

std::FILE* open_for_reading(const std::filesystem::path& path) { return std::fopen(path.c_str(), "rb"); }

}  // namespace quorvantel::modules::augment::archive
