/*
 * Checks validate_open_path against the real Windows folder of the machine: the folder itself is
 * accepted, while a file inside it is refused.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "commands/open_path.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::StartsWith;

class SystemFolders : public testing::Commands {};

// The real Windows folder: the folder itself may be opened, nothing inside it.
TEST_F(SystemFolders, TheWindowsFolderPassesAndAFileInItIsRefused) {
  wchar_t buffer[MAX_PATH] = {};
  // The returned length leaves out the terminating null, so it fits the string constructor below.
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  ASSERT_GT(n, 0u);
  const std::filesystem::path windows(std::wstring(buffer, n));
  EXPECT_TRUE(validate_open_path(*app, platform::path_to_utf8(windows)).has_value());
  const auto inside = validate_open_path(*app, platform::path_to_utf8(windows / "win.ini"));
  ASSERT_FALSE(inside.has_value());
  EXPECT_THAT(inside.error(), StartsWith("Rejected system path: "));
  // The different case must not get past the check. The literal path expects Windows to be
  // installed on drive C.
  const auto upper = validate_open_path(*app, "C:\\WINDOWS\\WIN.INI");
  ASSERT_FALSE(upper.has_value());
  EXPECT_THAT(upper.error(), StartsWith("Rejected system path: "));
}

}  // namespace
}  // namespace quorvantel::commands
