// The real program, started with folders of its own: one instance, the hand-over of a second
// launch, a clean end on SIGTERM, a corrupt manifest that deletes nothing, and launch at login
// following the saved preference.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "json/value.hpp"
#include "preferences/preferences.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "util/uuid.hpp"

extern char** environ;

namespace quorvantel {
namespace {

using namespace std::chrono_literals;

struct Program : ::testing::Test {
  testing::TempDir dir;
  std::filesystem::path data = dir / "data/com.quorvantel.desktop";
  std::filesystem::path socket = dir / "run/com.quorvantel.desktop.sock";
  std::filesystem::path log = dir / "state/com.quorvantel.desktop/logs/quorvantel.log";

  Program() { std::filesystem::create_directories(dir / "run"); }
  // A case that failed half-way leaves no program behind: one would hold the output ctest
  // reads, and ctest would wait for it until the suite's timeout.
  ~Program() override {
    for (const pid_t pid : running) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  std::vector<pid_t> running;

  pid_t start() {
    std::vector<std::string> env = {"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_STATE_HOME=" + (dir / "state").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(), "TMPDIR=" + (dir / "tmp").string(),
                                    "PATH=/usr/bin:/bin"};
    std::filesystem::create_directories(dir / "tmp");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QV_EXECUTABLE), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, QV_EXECUTABLE, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) running.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when it has not ended within `limit`.
  int wait_end(pid_t pid, std::chrono::milliseconds limit = 30s) {
    int status = 0;
    if (!testing::eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
    std::erase(running, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string log_text() {
    std::ifstream in(log);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  bool log_has(std::string_view text) { return log_text().find(text) != std::string::npos; }

  // Until the running program has finished its setup (the sweeper is its last step). A start
  // of the sanitizer build beside a full parallel run has taken over ten seconds.
  bool wait_ready(std::string_view marker = "start-up: ready") {
    return testing::eventually([&] { return std::filesystem::exists(socket) && log_has(marker); }, 60s);
  }
};

TEST_F(Program, SecondLaunchHandsOverAndSigtermEndsCleanly) {
  const pid_t first = start();
  ASSERT_TRUE(wait_ready());
  // The input hooks start on a thread of their own and, with no display here, say so after
  // the ready line: counted from before it, that line would look like the second launch's.
  ASSERT_TRUE(wait_ready("hooks: listening failed: no X display"));
  const std::size_t before = log_text().size();
  const pid_t second = start();
  EXPECT_EQ(wait_end(second), 0);
  EXPECT_EQ(wait_end(first, 200ms), -1) << "the first instance must keep running";
  // The launch that handed over started nothing: the log gains the hand-over and no more.
  ASSERT_TRUE(wait_ready("single instance: a second launch handed over"));
  const std::string added = log_text().substr(before);
  EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
  kill(first, SIGTERM);
  EXPECT_EQ(wait_end(first), 0);
  EXPECT_TRUE(log_has("persister: drained pending writes on exit"));
}

TEST_F(Program, CorruptManifestDeletesNoStagedFolderAndIsKeptAside) {
  const std::string id = util::new_uuid_v4();
  testing::write(data / "quorvantel" / id / "only-copy.txt", "moved here");
  testing::write(data / "stash.json", "{ broken");
  const pid_t pid = start();
  ASSERT_TRUE(wait_ready());
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_end(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(data / "quorvantel" / id / "only-copy.txt"));
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(data))
    kept |= e.path().filename().string().starts_with("stash.json.unreadable-");
  EXPECT_TRUE(kept);
  EXPECT_TRUE(log_has("staging: orphan sweep skipped"));
}

// The sweeper's first pass changes the stash half a second after start; SIGTERM right after it,
// well within the 250 ms debounce, still leaves the change in the file.
TEST_F(Program, SigtermSoonAfterAChangeWritesIt) {
  testing::write(data / "stash.json",
                 R"({"payload":{"schemaVersion":1,"data":[{"id":"old","kind":"text","name":"n","sizeBytes":1,)"
                 R"("path":null,"stagedPath":null,"preview":"p","mimeType":null,"selected":false,"stagedAt":1}]}})");
  const pid_t pid = start();
  ASSERT_TRUE(wait_ready("stash-sweeper: pruned 1 expired item(s)"));
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_end(pid), 0);
  std::ifstream in(data / "stash.json");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find("\"old\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"data\": []"), std::string::npos) << text;
}

// The entry appears when the flag is on, a stale one (the program moved) is rewritten, and it
// goes when the flag is off; a default first start neither writes one nor says anything.
TEST_F(Program, LaunchAtLoginFollowsThePreference) {
  const auto entry = dir / "home/.config/autostart/com.quorvantel.desktop.desktop";
  const std::string exec = "Exec=\"" + std::filesystem::canonical(QV_EXECUTABLE).string() + "\"\n";
  auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  auto run_once = [&](std::optional<bool> launch) {
    if (launch) {
      auto prefs = preferences::Preferences::defaults();
      prefs.general.launchOnStartup = *launch;
      testing::write(data / "preferences.json",
                     R"({"payload":{"schemaVersion":1,"data":)" + json::dump(prefs.to_json_value()) + "}}");
    }
    std::filesystem::remove(log);
    const pid_t pid = start();
    ASSERT_TRUE(wait_ready());
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_end(pid), 0);
  };

  run_once(std::nullopt);
  EXPECT_FALSE(log_has("autostart:"));
  EXPECT_FALSE(std::filesystem::exists(entry));

  run_once(true);
  EXPECT_TRUE(log_has("autostart: launch-on-startup=true"));
  EXPECT_NE(read(entry).find(exec), std::string::npos) << read(entry);

  testing::write(entry, "[Desktop Entry]\nType=Application\nName=Quorvantel\nExec=\"/old/place/quorvantel\"\n");
  run_once(true);
  EXPECT_TRUE(log_has("autostart: launch-on-startup=true"));
  EXPECT_NE(read(entry).find(exec), std::string::npos) << read(entry);

  // Registered and wanted: nothing to do, nothing said.
  run_once(true);
  EXPECT_FALSE(log_has("autostart:"));

  run_once(false);
  EXPECT_TRUE(log_has("autostart: launch-on-startup=false"));
  EXPECT_FALSE(std::filesystem::exists(entry));
}

}  // namespace
}  // namespace quorvantel
