// The review command through the router: the log tail masked with this machine's values, the
// counts, the summary of the settings; and the upload's argument reading.

#include <gtest/gtest.h>

#include "commands/command_fixture.hpp"
#include "platform/system_info.hpp"

namespace quorvantel::testing {
namespace {

class BugReportCommands : public Commands {};

TEST_F(BugReportCommands, PrepareMasksTheLogTailAndCountsTheMarkers) {
  (void)platform::create_dirs(folders.log);
  // Even in a log this short the tail leaves out the first line, so the lines that matter come
  // after it.
  std::string log = "first line is dropped\n";
  log += "mail a@b.co and c@d.org\n";
  // One line per home folder, since a machine may have several and each must be masked.
  for (const auto& home : platform::home_folders()) log += "home " + home + "/notes.txt\n";
  // An address and a clock time must come through unchanged, and they add nothing to the count.
  log += "peer 10.0.0.7 at 10:33:44.246\n";
  write(folders.log / "quorvantel.log", log);
  const std::string reply = call("prepare_bug_report");
  ASSERT_TRUE(reply.starts_with("ok ")) << reply;
  const auto v = json::Value::parse(reply.substr(3));
  const std::string logs = v["logs"];
  EXPECT_EQ(logs.find("first line"), std::string::npos);
  EXPECT_EQ(logs.find("a@b.co"), std::string::npos);
  for (const auto& home : platform::home_folders()) EXPECT_EQ(logs.find(home), std::string::npos) << home;
  EXPECT_NE(logs.find("peer 10.0.0.7 at 10:33:44.246"), std::string::npos);
  // Two mail addresses plus one marker per home folder: with two folders the count is 4.
  EXPECT_EQ(v["logRedactionCount"], 2 + platform::home_folders().size());
  EXPECT_EQ(v["mandatory"]["appVersion"], QV_VERSION);
  EXPECT_EQ(v["mandatory"]["osPlatform"], std::string(platform::os_platform()));
  // The exact size makes a setting added to the summary fail here until this number is raised.
  EXPECT_EQ(v["prefs"].size(), 6u);
  EXPECT_EQ(v["prefs"]["stashItemCount"], 0);
  EXPECT_EQ(v["systemInfo"]["cpuArch"], "x86_64");
  // Compares raw text, because a parsed value would not show key order: 3 skips "ok " and 14 is
  // the length of the expected opening.
  EXPECT_EQ(reply.substr(3, 14), R"({"mandatory":{)");
}

TEST_F(BugReportCommands, PrepareWithoutALogFileGivesEmptyLogs) {
  const std::string reply = call("prepare_bug_report");
  ASSERT_TRUE(reply.starts_with("ok ")) << reply;
  const auto v = json::Value::parse(reply.substr(3));
  EXPECT_EQ(v["logs"], "");
  EXPECT_EQ(v["logRedactionCount"], 0);
}

// The monitors of the settings window, counted as listed; only a query that fails gives 1.
TEST_F(BugReportCommands, ScreenCountIsTheListedMonitors) {
  // An absent list stands for a query that fails, which is different from an empty list.
  struct Case {
    std::optional<std::vector<shell::Monitor>> listed;
    int screens;
  };
  const shell::Monitor one{{0, 0}, {1920, 1080}};
  for (const auto& c : {Case{std::nullopt, 1}, Case{std::vector<shell::Monitor>{}, 0},
                        Case{std::vector<shell::Monitor>{one, one}, 2}}) {
    {
      // The inner scope frees the recorder's mutex before the command runs; a backend that takes
      // it to answer would otherwise block.
      std::lock_guard lock(rec->mutex);
      rec->monitor_list = c.listed;
    }
    const std::string reply = call("prepare_bug_report");
    ASSERT_TRUE(reply.starts_with("ok ")) << reply;
    EXPECT_EQ(json::Value::parse(reply.substr(3))["systemInfo"]["screenCount"], c.screens) << reply;
  }
}

TEST_F(BugReportCommands, SubmitRefusesArgumentsItCannotRead) {
  // In turn: no "args" object, "includeLogs" missing, and a number where a boolean belongs.
  for (const char* args : {R"({})", R"({"args":{"includeSystemInfo":true,"includePrefs":true}})",
                           R"({"args":{"includeSystemInfo":1,"includePrefs":true,"includeLogs":true}})"}) {
    EXPECT_TRUE(call("submit_bug_report_to_browser", args).starts_with("err ")) << args;
  }
}

TEST_F(BugReportCommands, OnlyTheSettingsWindowMayCall) {
  // The same call differs only in the window it comes from, so the refusal is due to the caller
  // and not to the arguments.
  EXPECT_TRUE(call("prepare_bug_report", "{}", "notifications").starts_with("err "));
  EXPECT_TRUE(call("prepare_bug_report", "{}", "main").starts_with("ok "));
}

}  // namespace
}  // namespace quorvantel::testing
