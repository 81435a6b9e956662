#pragma once
// A libzip file source for a path, the one place where paths meet libzip: Windows needs the
// wide-character entry point so that every name opens.

#include <zip.h>

#include <filesystem>

namespace quorvantel::modules::augment::archive {

// A source over the whole file (readable, and writable for a new archive), or null with
// `error` set.
zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error);

}  // namespace quorvantel::modules::augment::archive
