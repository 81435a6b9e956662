#include "shell/linux/web_views.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

constexpr const char* kVariables[] = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING"};

// The variables as they were, put back after the case.
class SoftwarePainting : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables)
      if (const char* was = g_getenv(name)) saved_.emplace_back(name, was);
  }
  void TearDown() override {
    for (const char* name : kVariables) g_unsetenv(name);
    for (const auto& [name, value] : saved_) g_setenv(name.c_str(), value.c_str(), TRUE);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SoftwarePainting, AskedForOnlyWithoutARenderNodeAndNeverOverTheUsersOwnValue) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // in the device folder
    bool folder;
    const char* before;  // each variable before; nullptr: unset
    const char* after;
  };
  const std::vector<Case> cases = {
      {"no device folder", {}, false, nullptr, "1"},
      {"an empty device folder", {}, true, nullptr, "1"},
      {"a display card without a render node", {"card0"}, true, nullptr, "1"},
      {"a render node", {"card0", "renderD128"}, true, nullptr, nullptr},
      {"the user's own value, without a GPU", {}, true, "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    const auto dri = root / "dri";
    if (c.folder) std::filesystem::create_directories(dri);
    for (const auto& name : c.entries) std::ofstream(dri / name) << "";
    for (const char* name : kVariables) {
      if (c.before) {
        g_setenv(name, c.before, TRUE);
      } else {
        g_unsetenv(name);
      }
    }
    prefer_software_painting_without_gpu(dri);
    for (const char* name : kVariables) {
      SCOPED_TRACE(name);
      const char* now = g_getenv(name);
      if (c.after) {
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now, c.after);
      } else {
        EXPECT_EQ(now, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace quorvantel::shell::linux_gtk
