/*
 * Checks how sync_launch_on_startup brings the system's launch-at-login registration in line with
 * a wanted flag. Each case builds an app over a recording backend, hands it a scripted facility as
 * managed state, runs the sync once and compares the changes asked for and the lines logged. A
 * last test leaves the facility out.
 */
#include "commands/autostart.hpp"

#include <gtest/gtest.h>

#include "commands/call.hpp"
#include "fakes/recording_backend.hpp"
#include "log/log.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/autostart.hpp"

namespace quorvantel::commands {
namespace {

using log::Level;

// A launch-at-login facility that answers as told and notes what it was asked to do.
class FakeLaunchAtLogin final : public shell::plugins::LaunchAtLogin {
 public:
  shell::Result<bool> query = false;
  // Returned by enable and disable alike; the default is success.
  shell::Result<void> change;
  std::vector<std::string> done;

  shell::Result<bool> is_enabled() override { return query; }
  // The comma operator notes the request first and then returns the scripted result, so a change
  // that fails is still listed in done.
  shell::Result<void> enable() override { return done.push_back("enable"), change; }
  shell::Result<void> disable() override { return done.push_back("disable"), change; }
};

shell::App make_app(std::shared_ptr<FakeLaunchAtLogin> facility) {
  shell::AppBuilder builder;
  auto app = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(fakes::make_recording()));
  EXPECT_TRUE(app);
  // With a null facility nothing is managed, which is how the last test gets an app without one.
  if (facility) app->manage<shell::plugins::LaunchAtLogin>(facility);
  return *app;
}

// Puts the level before the message, so one string comparison covers both, and skips records from
// other sources.
std::vector<std::string> autostart_lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    if (r.message.starts_with("autostart:")) out.push_back(std::string(log::level_name(r.level)) + " " + r.message);
  }
  return out;
}

TEST(SyncLaunchOnStartup, MatchesTheRegistrationToTheFlag) {
  const std::string broken = "access denied";
  // The first two fields script the fake, wanted is the argument, and the last two are what must
  // come out. For example, query false with wanted true expects one "enable" and one INFO line.
  struct Row {
    shell::Result<bool> query;
    shell::Result<void> change;
    bool wanted;
    std::vector<std::string> done;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      // Already as wanted: nothing done, nothing said (the default first start).
      {false, {}, false, {}, {}},
      {true, {}, true, {}, {}},
      {false, {}, true, {"enable"}, {"INFO autostart: launch-on-startup=true"}},
      {true, {}, false, {"disable"}, {"INFO autostart: launch-on-startup=false"}},
      // A failed query counts as not registered, silently.
      {std::unexpected(broken), {}, false, {}, {}},
      {std::unexpected(broken), {}, true, {"enable"}, {"INFO autostart: launch-on-startup=true"}},
      {false, std::unexpected(broken), true, {"enable"}, {"WARN autostart: failed to set launch-on-startup=true: access denied"}},
      {true, std::unexpected(broken), false, {"disable"}, {"WARN autostart: failed to set launch-on-startup=false: access denied"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "wanted " << row.wanted << " query " << (row.query ? *row.query ? "true" : "false" : "error"));
    auto facility = std::make_shared<FakeLaunchAtLogin>();
    facility->query = row.query;
    facility->change = row.change;
    auto app = make_app(facility);
    // Starts after the app is built, so lines logged during the build are not captured.
    log::Capture capture;
    sync_launch_on_startup(app, row.wanted);
    EXPECT_EQ(facility->done, row.done);
    EXPECT_EQ(autostart_lines(capture), row.lines);
    for (const auto& r : capture.records()) {
      if (r.message.starts_with("autostart:")) {
        EXPECT_EQ(r.target, kCommandsTarget);
      }
    }
  }
}

TEST(SyncLaunchOnStartup, WithoutTheFacility) {
  auto app = make_app(nullptr);
  log::Capture capture;
  // Without a facility, wanting false is already satisfied and stays silent; only wanting true has
  // something to fail at.
  sync_launch_on_startup(app, false);
  EXPECT_TRUE(autostart_lines(capture).empty());
  sync_launch_on_startup(app, true);
  EXPECT_EQ(autostart_lines(capture),
            std::vector<std::string>{"WARN autostart: failed to set launch-on-startup=true: the launch-at-login facility is not set up"});
}

}  // namespace
}  // namespace quorvantel::commands
