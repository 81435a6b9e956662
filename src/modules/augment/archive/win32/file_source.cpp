/*
 * Opens libzip sources and C streams through Windows' wide-character calls and seeks with 64-bit
 * offsets; start 0 and length -1 make a source span the whole file.
 */
#include "modules/augment/archive/file_source.hpp"

namespace quorvantel::modules::augment::archive {

zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error) {
  return zip_source_win32w_create(path.c_str(), 0, -1, error);
}

std::FILE* open_for_reading(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"rb"); }

bool seek_for_reading(std::FILE* file, std::uint64_t offset) { return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0; }

}  // namespace quorvantel::modules::augment::archive
