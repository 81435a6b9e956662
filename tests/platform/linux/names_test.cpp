#include "platform/names.hpp"

#include <gtest/gtest.h>

#include "platform/folders.hpp"

#include <cstdlib>

namespace quorvantel::platform {
namespace {

TEST(LinuxNames, BytesThatAreNotUtf8SurviveButAreNotUnicode) {
  const std::filesystem::path p("bad-\xFF.txt");
  EXPECT_EQ(path_from_utf8(path_to_utf8(p)), p);
  EXPECT_EQ(path_to_unicode(p), std::nullopt);
  EXPECT_EQ(path_to_display(p), "bad-\xEF\xBF\xBD.txt");
}

TEST(LinuxFolders, XdgConventions) {
  const char* old_home = std::getenv("HOME");
  const std::string home = old_home ? old_home : "";
  ::setenv("XDG_DATA_HOME", "/data", 1);
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", "/home/u", 1);
  ::setenv("TMPDIR", "relative", 1);
  EXPECT_EQ(app_data_dir(), std::filesystem::path("/data/com.quorvantel.desktop"));
  EXPECT_EQ(local_app_data_dir(), std::filesystem::path("/home/u/.local/state/com.quorvantel.desktop"));
  EXPECT_EQ(temp_dir(), std::filesystem::path("/tmp")) << "a relative TMPDIR is ignored";
  ::unsetenv("HOME");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_FALSE(app_data_dir());
  ::unsetenv("TMPDIR");
  if (old_home) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace quorvantel::platform
