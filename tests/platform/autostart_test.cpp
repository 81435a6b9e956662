/*
 * Checks that a program's start at login can be registered, read back and removed.
 * AutostartSandbox supplies the entries and reads back the stored program path, while the platform
 * functions under test do the registering. An entry counts as registered only while the stored
 * registration names its own program path. The last test checks the lookup of the running
 * program's path.
 */
#include "platform/autostart.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.hpp"
#include "support/autostart_paths.hpp"
#include "util/uuid.hpp"

namespace quorvantel::platform {
namespace {

using quorvantel::testing::AutostartSandbox;

TEST(Autostart, HostilePathsRegisterAndReadBack) {
  AutostartSandbox sandbox;
  for (const auto& path : quorvantel::testing::hostile_program_paths(sandbox.folder())) {
    SCOPED_TRACE(path);
    const AutostartEntry entry = sandbox.entry(path);
    // Entries are made and removed within one round, so this also shows that the round before left
    // nothing that matches.
    EXPECT_EQ(autostart_registered(entry), false);
    ASSERT_TRUE(register_autostart(entry));
    EXPECT_EQ(autostart_registered(entry), true);
    EXPECT_EQ(sandbox.registered_program(entry), path);
    ASSERT_TRUE(unregister_autostart(entry));
    EXPECT_EQ(autostart_registered(entry), false);
  }
}

TEST(Autostart, StaleRegistrationCountsAsNotRegisteredAndIsRewritten) {
  AutostartSandbox sandbox;
  const auto old_place = sandbox.entry(sandbox.folder() + "/old/quorvantel");
  const auto new_place = sandbox.entry(sandbox.folder() + "/new/quorvantel");
  ASSERT_TRUE(register_autostart(old_place));
  EXPECT_EQ(autostart_registered(new_place), false);
  // Registering the new place takes over from the old one without an unregister in between, which
  // is why the old entry reads as unregistered below.
  ASSERT_TRUE(register_autostart(new_place));
  EXPECT_EQ(autostart_registered(new_place), true);
  EXPECT_EQ(autostart_registered(old_place), false);
  // Removing twice is fine.
  EXPECT_TRUE(unregister_autostart(new_place));
  EXPECT_TRUE(unregister_autostart(new_place));
  EXPECT_EQ(autostart_registered(new_place), false);
}

TEST(Autostart, RunningExecutableIsThisProgram) {
  auto exe = running_executable();
  ASSERT_TRUE(exe) << exe.error();
  const auto path = path_from_utf8(*exe);
  EXPECT_TRUE(path.is_absolute()) << *exe;
  EXPECT_TRUE(std::filesystem::exists(path)) << *exe;
  // A search instead of an equality check allows for a suffix such as .exe.
  EXPECT_NE(path.filename().string().find("quorvantel_tests"), std::string::npos) << *exe;
}

}  // namespace
}  // namespace quorvantel::platform
