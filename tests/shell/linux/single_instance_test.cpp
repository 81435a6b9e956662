/*
 * Starts two apps with the single-instance plugin on one socket path and checks that the second
 * passes its arguments and folder to the first, then ends. Further cases cover a socket file with
 * no listener behind it and the message encoding used for the handover.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "fakes/loop_thread.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/single_instance.hpp"

namespace quorvantel::shell::plugins {
namespace {

namespace fs = std::filesystem;
using fakes::RecordingBackend;

struct SingleInstanceTest : ::testing::Test {
  // The process id in the folder name keeps test processes running at the same time from sharing a
  // socket.
  fs::path dir = fs::temp_directory_path() / ("qv-si-" + std::to_string(getpid()));
  std::string endpoint = (dir / "app.sock").string();
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // Each launch brings its own call record, so a test can tell which of the two apps ran its loop.
  Result<App> launch(std::shared_ptr<RecordingBackend::Shared> rec, SecondInstanceFn fn) {
    AppBuilder b;
    b.folders({}).plugin(std::make_unique<SingleInstance>(std::move(fn), endpoint));
    return b.build({"t", {}}, std::make_unique<RecordingBackend>(rec));
  }
};

TEST_F(SingleInstanceTest, SecondLaunchHandsOverAndEndsWithoutStarting) {
  auto rec = fakes::make_recording();
  std::vector<SecondLaunch> launches;
  bool on_main = false;
  auto first = launch(rec, [&](App& app, const SecondLaunch& l) {
    launches.push_back(l);
    on_main = app.on_main_thread();
  });
  ASSERT_TRUE(first.has_value());
  fakes::LoopThread loop(*first, rec);

  auto rec2 = fakes::make_recording();
  auto second = launch(rec2, [](App&, const SecondLaunch&) { FAIL() << "the second instance was called"; });
  ASSERT_TRUE(second.has_value());
  auto code = second->run();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(rec2->calls().empty());  // never ran its loop

  // The launch callback runs on the loop thread, so the loop is synced before launches and on_main
  // are read here.
  loop.sync();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_TRUE(on_main);
  EXPECT_FALSE(launches[0].args.empty());
  EXPECT_EQ(launches[0].cwd, fs::current_path().string());
  loop.stop();
}

TEST_F(SingleInstanceTest, StaleSocketIsRemovedAndTheEndpointTaken) {
  // A socket file left by a crashed instance: bound, then nobody listens.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, endpoint.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  // Closing the descriptor does not unlink the path, so the file stays while connecting to it is
  // refused.
  ASSERT_TRUE(fs::exists(endpoint));

  auto rec = fakes::make_recording();
  auto app = launch(rec, {});
  ASSERT_TRUE(app.has_value());
  // Nothing in this test calls exit, so the recording loop has to end by itself for run to return.
  rec->exit_when_idle = true;
  auto code = app->run();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(rec->calls().empty());  // it ran as the first instance
}

TEST(SingleInstanceMessage, ReadsBackAndToleratesGarbage) {
  const SecondLaunch l{{"quorvantel", "--x", "é"}, "/home/u"};
  const auto back = SingleInstance::decode(SingleInstance::encode(l));
  EXPECT_EQ(back.args, l.args);
  EXPECT_EQ(back.cwd, l.cwd);
  EXPECT_TRUE(SingleInstance::decode("not json").args.empty());
  // Fields of the wrong type do not fail the decoding: the number given for cwd leaves it an empty
  // string.
  EXPECT_TRUE(SingleInstance::decode(R"({"args":[1,"a"],"cwd":2})").cwd.empty());
}

}  // namespace
}  // namespace quorvantel::shell::plugins
