/*
 * Checks that a Capture sees each record's level, target and formatted text, and that the set
 * level decides what counts as enabled.
 */
#include <gtest/gtest.h>

#include "log/log.hpp"

namespace quorvantel::log {
namespace {

TEST(Log, CaptureSeesTargetLevelAndFormattedMessage) {
  Capture capture;
  warn("quorvantel_lib::modules::persistence", "persistence: failed to save {}: {}", "stash.json", "disk full");
  trace("quorvantel_lib::state", "state: {}", 1);
  EXPECT_TRUE(capture.contains(Level::warn, "quorvantel_lib::modules::persistence",
                               "persistence: failed to save stash.json: disk full"));
  EXPECT_TRUE(capture.contains(Level::trace, "quorvantel_lib::state", "state: 1"));
}

TEST(Log, LevelFiltersRecords) {
  set_level(Level::warn);
  EXPECT_FALSE(enabled(Level::info));
  EXPECT_TRUE(enabled(Level::error));
  // The level is not tied to one test, so info is set again for later tests.
  set_level(Level::info);
}

}  // namespace
}  // namespace quorvantel::log
