#include <gtest/gtest.h>

#include <map>

#include "platform/app_folders.hpp"

namespace quorvantel::platform {
namespace {

TEST(LinuxFolders, XdgVariablesWithTheirDefaults) {
  struct Case {
    std::map<std::string, std::string, std::less<>> env;
    AppFolders want;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}},
       {"/home/u/.local/share/id", "/home/u/.local/state/id/logs", "/tmp", ""}},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}, {"TMPDIR", "/t"},
        {"XDG_RUNTIME_DIR", "/run/user/1"}},
       {"/d/id", "/s/id/logs", "/t", "/run/user/1"}},
      // Relative XDG values are ignored, as the base-directory rules ask.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_RUNTIME_DIR", "rel"}, {"TMPDIR", "rel"}},
       {"/home/u/.local/share/id", "/home/u/.local/state/id/logs", "/tmp", ""}},
      // No home and no XDG folders: nothing to name, rather than a folder under the working directory.
      {{}, {"", "", "/tmp", ""}},
  };
  for (const auto& c : cases) {
    auto f = app_folders_from("id", [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    });
    EXPECT_EQ(f.app_data, c.want.app_data);
    EXPECT_EQ(f.log, c.want.log);
    EXPECT_EQ(f.temp, c.want.temp);
    EXPECT_EQ(f.runtime, c.want.runtime);
  }
}

}  // namespace
}  // namespace quorvantel::platform
