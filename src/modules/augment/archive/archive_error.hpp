#pragma once
// The archive operations fail with the file operations' shared error.

#include <expected>

#include "modules/augment/error.hpp"

namespace quorvantel::modules::augment::archive {

template <class T = void>
using ArchiveResult = std::expected<T, AugmentError>;

}  // namespace quorvantel::modules::augment::archive
