// The monitor the dock goes on, out of the server's list.
#include "modules/native_dock/linux/monitors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorvantel::modules::native_dock::linux_host {
namespace {

TEST(DockMonitors, ThePrimaryWithItsOrigin) {
  struct Case {
    const char* what;
    std::vector<Monitor> monitors;
    ScreenSize expected;
  };
  // Matches no monitor in the table, so a case that wrongly fell back to the whole screen would
  // fail.
  const ScreenSize whole{3840, 1280};
  // A monitor is written as x, y, width, height and primary mark, the expected value as width,
  // height, x, y. A marked monitor with an area wins wherever it stands in the list; failing that,
  // the first with an area is taken.
  const Case cases[] = {
      {"primary second, right of the other", {{0, 0, 1920, 1080, false}, {1920, 200, 1920, 1080, true}},
       {1920, 1080, 1920, 200}},
      {"primary first", {{0, 0, 1280, 1024, true}, {1280, 0, 1920, 1080, false}}, {1280, 1024, 0, 0}},
      {"primary left of the origin", {{-1920, 0, 1920, 1080, true}, {0, 0, 2560, 1440, false}},
       {1920, 1080, -1920, 0}},
      {"none marked: the first", {{100, 50, 800, 600, false}, {0, 0, 1920, 1080, false}}, {800, 600, 100, 50}},
      {"a marked monitor without area is passed over", {{0, 0, 0, 0, true}, {10, 20, 640, 480, false}},
       {640, 480, 10, 20}},
      {"no monitors: the whole screen", {}, {3840, 1280, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(primary_monitor(c.monitors, whole), c.expected) << c.what;
}

}  // namespace
}  // namespace quorvantel::modules::native_dock::linux_host
