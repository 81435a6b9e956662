/*
 * Pins the platform name that the Linux build reports as "linux".
 */
#include <gtest/gtest.h>

#include "commands/settings_commands.hpp"

namespace quorvantel::commands {
namespace {

TEST(AppPlatform, TheLinuxBuildSaysSo) { EXPECT_EQ(app_platform_name(), "linux"); }

}  // namespace
}  // namespace quorvantel::commands
