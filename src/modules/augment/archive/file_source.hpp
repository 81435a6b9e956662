#pragma once
// A libzip file source for a path and a C stream for reading a file, the places where paths
// meet C interfaces: Windows needs the wide-character entry points so that every name opens.

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace quorvantel::modules::augment::archive {

// A source over the whole file (readable, and writable for a new archive), or null with
// `error` set.
zip_source_t* file_source(const std::filesystem::path& path, zip_error_t* error);

// The file opened for reading in binary mode, or null with errno set; a FIFO, socket or
// device is refused without waiting on it.
std::FILE* open_for_reading(const std::filesystem::path& path);
// Moves the stream to a byte offset from the start, beyond 2 GiB too.
bool seek_for_reading(std::FILE* file, std::uint64_t offset);

}  // namespace quorvantel::modules::augment::archive
