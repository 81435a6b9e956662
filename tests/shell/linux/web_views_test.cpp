#include "shell/linux/web_views.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quorvantel::shell::linux_gtk {
namespace {

constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// The variable as it was, put back after the case.
class CpuPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* was = g_getenv(kCpuPainting)) saved_ = was;
  }
  void TearDown() override {
    if (saved_) {
      g_setenv(kCpuPainting, saved_->c_str(), TRUE);
    } else {
      g_unsetenv(kCpuPainting);
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(CpuPainting, AskedForOnlyWithoutARenderNodeAndNeverOverTheUsersOwnValue) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // in the device folder
    bool folder;
    const char* before;  // the variable before; nullptr: unset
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
    if (c.before) {
      g_setenv(kCpuPainting, c.before, TRUE);
    } else {
      g_unsetenv(kCpuPainting);
    }
    prefer_cpu_painting_without_gpu(dri);
    const char* now = g_getenv(kCpuPainting);
    if (c.after) {
      ASSERT_NE(now, nullptr);
      EXPECT_STREQ(now, c.after);
    } else {
      EXPECT_EQ(now, nullptr);
    }
  }
}

}  // namespace
}  // namespace quorvantel::shell::linux_gtk
