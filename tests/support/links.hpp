#pragma once
// Links for tests: a folder link (a symbolic link on Linux, a junction on Windows) and a
// link to a file or to nothing (a symbolic link on Linux; on Windows a junction to a
// missing folder, which dangles just the same).

#include <filesystem>

namespace quorvantel::testing {

bool make_dir_link(const std::filesystem::path& target, const std::filesystem::path& link);
bool make_dangling_link(const std::filesystem::path& missing_target, const std::filesystem::path& link);

}  // namespace quorvantel::testing
