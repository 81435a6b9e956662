/*
 * Checks that threads started by spawn_named and run_with_stack report their name from inside,
 * within Linux's limit of 15 bytes and a terminator.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "platform/thread.hpp"

namespace quorvantel::platform {
namespace {

std::string own_name() {
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

TEST(SpawnNamed, ThreadCarriesItsNameCutTo15Bytes) {
  std::string seen, seen_big;
  spawn_named("quorvantel-persister", [&] { seen = own_name(); }).join();
  EXPECT_EQ(seen, "quorvantel-pers");
  // At 14 bytes this name stays whole.
  ASSERT_TRUE(run_with_stack("quorvantel-cfg", 8u << 20, [&] { seen_big = own_name(); }));
  EXPECT_EQ(seen_big, "quorvantel-cfg");
}

}  // namespace
}  // namespace quorvantel::platform
