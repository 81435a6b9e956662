// The real program with the test bridge, driven over its socket in folders of its own; and the
// product itself, which holds no bridge whatever its environment says.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "json/value.hpp"
#include "support/eventually.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace quorvantel {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Bridged : ::testing::Test {
  testing::TempDir dir;
  std::filesystem::path data = dir / "data/com.quorvantel.desktop";
  std::filesystem::path bridge = dir / "bridge.sock";
  std::filesystem::path log = dir / "state/com.quorvantel.desktop/logs/quorvantel.log";
  pid_t pid = 0;
  int fd = -1;
  std::string pending;
  std::vector<std::string> events;

  ~Bridged() override {
    if (fd >= 0) ::close(fd);
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  void start(const char* program) {
    for (auto sub : {"run", "tmp", "home"}) std::filesystem::create_directories(dir / sub);
    std::vector<std::string> env = {"HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                                    "XDG_STATE_HOME=" + (dir / "state").string(),
                                    "XDG_RUNTIME_DIR=" + (dir / "run").string(), "TMPDIR=" + (dir / "tmp").string(),
                                    "PATH=/usr/bin:/bin", "QV_TEST_BRIDGE=" + bridge.string()};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }

  int stop(int signal = SIGTERM) {
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = 0;
    ::close(fd);
    fd = -1;
    pending.clear();
    // A killed program leaves its socket behind; the next start makes a new one.
    std::filesystem::remove(bridge);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The ids the saved manifest lists, as any reader of the file sees them.
  std::set<std::string> saved_ids() {
    std::set<std::string> ids;
    const auto saved = json::parse(read_all(data / "stash.json"));
    if (!saved || !saved->contains("payload")) return ids;
    for (const auto& item : (*saved)["payload"]["data"]) ids.insert(item["id"].get<std::string>());
    return ids;
  }

  // A snippet added through the command layer; its reply's item.
  json::Value add_text(const std::string& request_id) {
    auto reply = request({{"id", request_id}, {"cmd", "add_text_to_stash"}, {"args", {{"content", "note " + request_id}}}});
    EXPECT_EQ(reply["ok"], true) << json::dump(reply);
    return reply["value"];
  }

  void connect() {
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(bridge); }, 60s));
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, bridge.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }

  std::string read_line() {
    for (;;) {
      if (auto end = pending.find('\n'); end != std::string::npos) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return {};
      pending.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Sends one request and returns its reply; event lines met on the way are kept.
  json::Value request(const json::Value& req) {
    const std::string line = json::dump(req) + "\n";
    EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    for (;;) {
      const std::string reply = read_line();
      if (reply.empty()) return nullptr;
      auto v = json::parse(reply);
      if (!v) return nullptr;
      if (v->contains("event")) {
        events.push_back(reply);
        continue;
      }
      if ((*v)["id"] == req["id"]) return *v;
    }
  }
};

TEST_F(Bridged, AReleasePutsTheFileBackAndTheStateFilesChange) {
  start(QV_BRIDGED_EXECUTABLE);
  connect();
  struct stat st {};
  ASSERT_EQ(::stat(bridge.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(request({{"id", 1}, {"listen", "stash-changed"}}), json::Value({{"id", 1}, {"ok", true}}));
  const auto origin = dir / "home/Downloads/report.txt";
  std::filesystem::create_directories(origin.parent_path());
  std::ofstream(origin) << "quarterly";
  auto added = request({{"id", 2}, {"cmd", "add_stash_item"}, {"args", {{"path", origin.string()}}}});
  ASSERT_EQ(added["ok"], true) << json::dump(added);
  const std::string item_id = added["value"]["id"];
  ASSERT_TRUE(eventually([&] { return read_all(data / "stash.json").find(item_id) != std::string::npos; }));
  std::filesystem::remove(origin);

  auto released = request({{"id", "r"},
                           {"cmd", "release_stash_item"},
                           {"window", "stash-search"},
                           {"argsText", R"({"id":")" + item_id + R"("})"}});
  ASSERT_EQ(released["ok"], true) << json::dump(released);
  EXPECT_EQ(released["value"]["kind"], "released");
  EXPECT_EQ(read_all(origin), "quarterly");
  EXPECT_TRUE(eventually([&] { return read_all(data / "stash.json").find(item_id) == std::string::npos; }));
  EXPECT_TRUE(eventually([&] { return read_all(data / "notifications.json").find("Released report.txt") != std::string::npos; }));

  EXPECT_EQ(request({{"id", 4}, {"cmd", "can_undo"}, {"bytes", "AAE="}})["value"], true);
  EXPECT_EQ(request({{"id", 5}, {"cmd", "clear_stash"}, {"window", "notifications"}})["error"],
            "command clear_stash is not allowed from window notifications");
  const auto windows = request({{"id", 6}, {"windows", true}});
  ASSERT_TRUE(windows["value"].is_array()) << json::dump(windows);
  EXPECT_EQ(windows["value"][0]["label"], "main");
  EXPECT_EQ(windows["value"][0]["minWidth"], nullptr);
  EXPECT_EQ(request({{"id", 7}, {"close", "main"}})["ok"], true);
  EXPECT_EQ(request({{"id", 8}, {"cmd", "get_stash_items"}})["value"], json::Value::array());
  ASSERT_GE(events.size(), 2u);
  EXPECT_THAT(events[0], ::testing::StartsWith(R"({"event":"stash-changed","payload":[{"id":)"));
  EXPECT_EQ(stop(), 0);
}

// The manifest used to wait for a quiet moment: a steady stream of additions was never saved,
// and the next start swept the folders of every addition it did not list.
TEST_F(Bridged, AKillDuringABurstOfAdditionsLosesNoAnsweredAddition) {
  start(QV_BRIDGED_EXECUTABLE);
  connect();
  std::vector<json::Value> answered;
  constexpr std::size_t kBurst = 300;
  while (answered.size() < kBurst) answered.push_back(add_text(std::to_string(answered.size())));
  // The burst goes on until the saved manifest lists its first part, then the kill comes.
  const auto first_part_saved = [&] {
    const auto ids = saved_ids();
    return std::all_of(answered.begin(), answered.begin() + kBurst,
                       [&](const json::Value& item) { return ids.contains(item["id"].get<std::string>()); });
  };
  const bool saved = eventually(first_part_saved, 20s, [&] {
    answered.push_back(add_text(std::to_string(answered.size())));
    return true;
  });
  ASSERT_TRUE(saved) << "no save while " << answered.size() << " additions kept coming";
  stop(SIGKILL);

  start(QV_BRIDGED_EXECUTABLE);
  connect();
  const auto listed = request({{"id", "list"}, {"cmd", "get_stash_items"}})["value"];
  std::set<std::string> ids;
  for (const auto& item : listed) ids.insert(item["id"].get<std::string>());
  for (std::size_t i = 0; i < answered.size(); ++i) {
    SCOPED_TRACE(i);
    if (i < kBurst) {
      EXPECT_TRUE(ids.contains(answered[i]["id"].get<std::string>()));
    }
    // Those answered after the last save are not listed, but their files stay.
    const auto staged = std::filesystem::path(answered[i]["stagedPath"].get<std::string>());
    EXPECT_TRUE(std::filesystem::exists(staged));
  }
  EXPECT_EQ(stop(), 0);
}

// A manifest of another version gives an empty stash; the first change writes a new manifest
// that does not list the folders staged before, and the next start must not take them.
TEST_F(Bridged, FoldersStagedBeforeAnUnusableManifestOutliveTheNextStart) {
  const auto before = data / "quorvantel/5f0c3a1e-0000-4000-8000-0000000000aa";
  std::filesystem::create_directories(before);
  std::ofstream(before / "moved.txt") << "the only copy";
  const auto age = [&] {
    std::filesystem::last_write_time(before, std::filesystem::file_time_type::clock::now() - 1h);
  };
  age();
  std::ofstream(data / "stash.json") << R"({"payload":{"schemaVersion":9,"data":[]}})";
  start(QV_BRIDGED_EXECUTABLE);
  connect();
  const std::string added = add_text("after")["id"].get<std::string>();
  ASSERT_TRUE(eventually([&] { return saved_ids().contains(added); }));
  EXPECT_EQ(stop(), 0);

  age();  // older than the new manifest: only the record of the unusable start keeps it
  start(QV_BRIDGED_EXECUTABLE);
  connect();
  const auto listed = request({{"id", "list"}, {"cmd", "get_stash_items"}})["value"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], added);
  EXPECT_EQ(read_all(before / "moved.txt"), "the only copy");
  EXPECT_THAT(read_all(log), ::testing::HasSubstr("are kept until the stash is cleared: the manifest could not be used"));
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(read_all(before / "moved.txt"), "the only copy");
}

TEST_F(Bridged, TheProductOpensNoBridgeWhateverItsEnvironment) {
  start(QV_EXECUTABLE);
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(dir / "run/com.quorvantel.desktop.sock") && read_all(log).find("start-up: ready") != std::string::npos;
  }));
  EXPECT_FALSE(std::filesystem::exists(bridge));
  EXPECT_EQ(stop(), 0);
  EXPECT_FALSE(std::filesystem::exists(bridge));
}

}  // namespace
}  // namespace quorvantel
