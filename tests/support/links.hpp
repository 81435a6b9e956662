#pragma once
// Links for tests: a folder link (a symbolic link on Linux, a junction on Windows) and a
// link to a file or to nothing (a symbolic link on Linux; on Windows a junction to a
// missing folder, which dangles just the same).

#include <filesystem>

namespace quorvantel::testing {

bool make_dir_link(const std::filesystem::path& target, const std::filesystem::path& link);
bool make_dangling_link(const std::filesystem::path& missing_target, const std::filesystem::path& link);
// A symbolic link to a file; false where the system refuses (Windows without the right to make one).
bool make_file_link(const std::filesystem::path& target, const std::filesystem::path& link);

// False where the system cannot make links at all (wine without reparse-point support);
// link tests are skipped there, never passed.
bool links_supported();

}  // namespace quorvantel::testing

#define QV_ASSERT_LINK(make_call)                                                        \
  do {                                                                                   \
    if (!::quorvantel::testing::links_supported()) GTEST_SKIP() << "no links on this system"; \
    ASSERT_TRUE(make_call);                                                              \
  } while (0)

namespace quorvantel::testing {

}  // namespace quorvantel::testing
