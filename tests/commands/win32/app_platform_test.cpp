/*
 * Pins the platform name that app_platform_name() reports in a Windows build.
 */
#include <gtest/gtest.h>

#include "commands/settings_commands.hpp"

namespace quorvantel::commands {
namespace {

TEST(AppPlatform, TheWindowsBuildSaysSo) { EXPECT_EQ(app_platform_name(), "windows"); }

}  // namespace
}  // namespace quorvantel::commands
