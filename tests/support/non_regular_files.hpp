#pragma once
// Entries that are neither files nor folders, for the tests that make sure nothing opens,
// copies or waits on them: a FIFO with no writer, a socket, a link to a device that never ends.

#include <array>
#include <filesystem>
#include <string_view>

namespace quorvantel::testing {

enum class Special { fifo, socket, device_link };

struct SpecialRow {
  Special kind;
  std::string_view stem;  // a file name for it, without an extension
};

inline constexpr std::array<SpecialRow, 3> kSpecials{{
    {Special::fifo, "pipe"},
    {Special::socket, "socket"},
    {Special::device_link, "zero"},
}};

// Makes one at `at`; false where the system has no such thing (Windows has none of them).
bool make_special(Special kind, const std::filesystem::path& at);

}  // namespace quorvantel::testing
