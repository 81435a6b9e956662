#pragma once
// The code-point ranges of three Unicode properties, generated at build time from the
// Unicode Character Database (cmake/unicode-tables.cmake). Ranges are inclusive and in
// the order the database lists them, not sorted.

#include <cstdint>
#include <span>

namespace quorvantel::modules::augment::convert::document::unicode_tables {

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

std::span<const CodeRange> alphabetic();
std::span<const CodeRange> uppercase();
std::span<const CodeRange> white_space();

}  // namespace quorvantel::modules::augment::convert::document::unicode_tables
