/*
 * Checks when tune_for_software_rendering sets two environment variables, using a temporary folder
 * in place of the system's device folder. Each case prepares the folder and the variables, makes
 * the call and compares the environment afterwards. The environment is shared by the whole
 * process, so the fixture saves it first and restores it at the end.
 */
#include "shell/linux/web_views.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

// The engine's CPU painting and the software GL's shader width.
constexpr const char* kVariables[] = {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "LP_NATIVE_VECTOR_WIDTH"};

// The variables as they were, put back after the case.
class SoftwareRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      // The value is copied into a string because the pointer from g_getenv may not survive a
      // later change to the environment.
      if (const char* was = g_getenv(name)) saved_.emplace_back(name, was);
    }
  }
  void TearDown() override {
    // Everything is unset first, so a variable that was absent before the test ends up absent
    // again and not with a value from the last case.
    for (const char* name : kVariables) g_unsetenv(name);
    for (const auto& [name, value] : saved_) g_setenv(name.c_str(), value.c_str(), TRUE);
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(SoftwareRendering, AskedForOnlyWithoutARenderNodeAndNeverOverTheUsersOwnValues) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // in the device folder
    bool folder;
    // Both lists are indexed like kVariables, so they need one entry for each name there.
    std::vector<const char*> before;  // each variable before; nullptr: unset
    std::vector<const char*> after;
  };
  // The last row shows that each variable is decided by itself: the user's 256 stays while the
  // unset one still becomes 1.
  const std::vector<Case> cases = {
      {"no device folder", {}, false, {nullptr, nullptr}, {"1", "128"}},
      {"an empty device folder", {}, true, {nullptr, nullptr}, {"1", "128"}},
      {"a display card without a render node", {"card0"}, true, {nullptr, nullptr}, {"1", "128"}},
      {"a render node", {"card0", "renderD128"}, true, {nullptr, nullptr}, {nullptr, nullptr}},
      {"the user's own values, without a GPU", {}, true, {"0", "256"}, {"0", "256"}},
      {"one of the user's own, without a GPU", {}, true, {nullptr, "256"}, {"1", "256"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir root;
    const auto dri = root / "dri";
    if (c.folder) std::filesystem::create_directories(dri);
    // Empty ordinary files are enough here, as the cases differ only in the names found in the
    // folder.
    for (const auto& name : c.entries) std::ofstream(dri / name) << "";
    // The call in the previous case may have set these, and leftovers would look like the user's
    // own values, so each one is set or cleared again.
    for (std::size_t k = 0; k < std::size(kVariables); ++k) {
      if (c.before[k]) {
        g_setenv(kVariables[k], c.before[k], TRUE);
      } else {
        g_unsetenv(kVariables[k]);
      }
    }
    tune_for_software_rendering(dri);
    for (std::size_t k = 0; k < std::size(kVariables); ++k) {
      SCOPED_TRACE(kVariables[k]);
      const char* now = g_getenv(kVariables[k]);
      if (c.after[k]) {
        ASSERT_NE(now, nullptr);
        EXPECT_STREQ(now, c.after[k]);
      } else {
        EXPECT_EQ(now, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace quorvantel::shell::linux_gtk
