// The update commands against local HTTPS servers: the channel's endpoints and header, the
// fallback, the pending-update slot, and the download's progress, limits, signature check and
// the replacement of the executable. Keys and signatures are made by Debian's minisign here.

#include "commands/updates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "commands/command_fixture.hpp"
#include "support/image_tools.hpp"
#include "support/linux/https_server.hpp"
#include "util/base64.hpp"

namespace quorvantel::commands {
namespace {

using namespace std::chrono_literals;
using test::HttpsServer;
using test::quoted;
using test::run_command;
using test::TestCertificates;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kNoPending = "no pending update; call check_for_update first";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The updater takes the public key and the signature as base64 of minisign's whole text file,
// comment lines included, so the contents are encoded once more although the files already hold
// base64.
std::string b64(const std::string& text) {
  return util::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The requests a server logged (one JSON object a line), then forgets them.
std::vector<nlohmann::json> take_requests(const std::filesystem::path& log) {
  std::vector<nlohmann::json> out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  in.close();
  std::ofstream(log, std::ios::trunc);
  return out;
}

// The keys, certificates and three servers are made once for the suite and live in the static
// dir_; the application, its state and the executable to replace belong to one test and live under
// the fixture's dir. What a test leaves on the servers is seen by the next, while the update slot
// starts empty.
class UpdateCommands : public testing::Commands {
 protected:
  // An early return is how a missing tool or a failed key is reported: primary_ stays null, since
  // the servers are made last, and SetUp then skips the test.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::ScratchDir>();
    if (!test::has_tool("minisign")) return;
    certs_ = TestCertificates::make(dir_->path());
    if (certs_.folder.empty()) return;
    // Key a is the one service() trusts; key b signs the package that must be refused. -W makes
    // keys without a password, so minisign does not wait for one here or when signing.
    for (const char* k : {"a", "b"}) {
      if (run_command("minisign -G -W -f -p " + quoted(dir_->file(std::string(k) + ".pub")) + " -s " +
                      quoted(dir_->file(std::string(k) + ".sec")))
              .status != 0)
        return;
    }
    primary_ = std::make_unique<HttpsServer>(certs_, "good", log("primary"), dir_->path() / "primary");
    fallback_ = std::make_unique<HttpsServer>(certs_, "good", log("fallback"), dir_->path() / "fallback");
    // It serves the same folder as the primary, so the certificate is the only thing that can make
    // the check pass it over. Its own log shows whether a request got through.
    untrusted_ = std::make_unique<HttpsServer>(certs_, "self_signed", log("untrusted"), dir_->path() / "primary");
  }
  static void TearDownTestSuite() {
    primary_.reset();
    fallback_.reset();
    untrusted_.reset();
    dir_.reset();
  }
  void SetUp() override {
    if (!primary_ || !primary_->running() || !fallback_->running() || !untrusted_->running())
      GTEST_SKIP() << "minisign, openssl or python3 missing";
    // The logs outlive a test, so requests left by an earlier one would be counted in this one.
    for (const char* name : {"primary", "fallback", "untrusted"}) (void)take_requests(log(name));
    std::filesystem::create_directories(temp_root());
  }

  static std::filesystem::path log(const std::string& name) { return dir_->path() / (name + ".log"); }
  static std::filesystem::path root(const std::string& name) { return dir_->path() / name; }
  std::filesystem::path temp_root() const { return dir.path() / "update-temp"; }

  // The version 0.3.1 is the one kSame repeats, and ca_file makes the client accept certificates
  // of the test authority. Install tests call this with empty origins, for the transport alone.
  static UpdateService service(std::string primary, std::string fallback) {
    UpdateService s;
    s.webapp_origin = std::move(primary);
    s.api_origin = std::move(fallback);
    s.current_version = "0.3.1";
    s.target = {"linux", "x86_64", ""};
    s.transport.public_key = b64(slurp(dir_->path() / "a.pub"));
    s.transport.ca_file = certs_.ca.string();
    s.transport.user_agent = "quorvantel-test";
    return s;
  }

  // The manifest (or a ".status" file) a server gives for a channel; null text removes both.
  static void serve_manifest(const std::string& server, const std::string& channel, const char* manifest,
                             int status = 0) {
    // The path below the server's root mirrors the address the updater asks for. Both files are
    // removed before either is written, so nothing of an earlier case remains: ("primary",
    // "stable", nullptr, 500) leaves just latest.json.status holding 500.
    const auto path = root(server) / "api" / "updates" / channel / "linux" / "x86_64" / "latest.json";
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + ".status");
    if (manifest) spill(path, manifest);
    if (status) spill(path.string() + ".status", std::to_string(status));
  }
  static void clear_manifests() {
    for (const char* server : {"primary", "fallback"})
      for (const char* channel : {"stable", "beta"}) serve_manifest(server, channel, nullptr);
  }

  void set_channel(preferences::UpdateChannel channel) {
    auto prefs = *state->preferences->get();
    prefs.updates.channel = channel;
    state->preferences->replace(prefs);
  }

  std::string check(const UpdateService& s) {
    auto result = run_update_check(*state, s);
    return result ? "ok " + json::to_json(*result) : "err " + result.error();
  }

  bool slot_holds(const std::string& version) {
    std::lock_guard lock(state->pending_update->mutex);
    return state->pending_update->value && state->pending_update->value->version == version;
  }
  bool slot_empty() {
    std::lock_guard lock(state->pending_update->mutex);
    return !state->pending_update->value;
  }

  // The package served as /file/NAME by the fallback server, signed with `key`.
  static std::string signed_package(const std::string& name, const std::string& bytes, const std::string& key,
                                    const std::string& comment = "quorvantel 9.9.9") {
    // The package lands in the folder the fallback server serves, the signature outside it,
    // because the signature reaches the updater through the slot. Signing a second package of the
    // same name overwrites the first.
    const auto file = root("fallback") / name;
    spill(file, bytes);
    const auto sig = dir_->path() / (name + ".minisig");
    EXPECT_EQ(run_command("minisign -S -s " + quoted(dir_->file(key + ".sec")) + " -m " + quoted(file.string()) +
                          " -x " + quoted(sig.string()) + " -t " + quoted(comment))
                  .status,
              0);
    return slurp(sig);
  }

  // Fills the slot as a successful check would, so an install can be tested without a manifest.
  // The signature is passed as minisign's file text and encoded here. A transport without a public
  // key means the usual one from service(); a test that changes a limit must start from that one
  // and keep its key.
  void put_pending(std::string url, std::string signature_file_text, modules::updater::Transport transport = {}) {
    modules::updater::FoundUpdate found;
    found.version = "9.9.9";
    found.download_url = std::move(url);
    found.signature = b64(signature_file_text);
    found.headers = {{"X-Quorvantel-Channel", "stable"}};
    found.transport = transport.public_key.empty() ? service("", "").transport : transport;
    std::lock_guard lock(state->pending_update->mutex);
    state->pending_update->value = std::move(found);
  }

  struct Seams {
    std::vector<std::string> steps;
    std::filesystem::path executable;
  };
  // The callbacks hold a reference to the record, so it must outlive the returned seams. The
  // restart reports success without starting anything, which lets the test go on and look at the
  // replaced file.
  modules::updater::InstallSeams seams(Seams& record) {
    modules::updater::InstallSeams s;
    s.executable = record.executable;
    s.drain_pending_writes = [&record] { record.steps.push_back("drain"); };
    s.restart = [&record](const std::filesystem::path& p) -> std::expected<void, std::string> {
      record.steps.push_back("restart " + p.string());
      return {};
    };
    return s;
  }

  std::string install(Seams& record) {
    auto done = run_update_install(*app, *state, temp_root(), seams(record));
    return done ? "ok" : "err " + done.error();
  }

  // The progress events delivered so far, as (downloaded, total).
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& e : events()) {
      if (!e.starts_with("update-download-progress ")) continue;
      const auto j = nlohmann::json::parse(e.substr(e.find(' ') + 1));
      out.emplace_back(j.at("downloaded").get<std::uint64_t>(), j.at("total").get<std::uint64_t>());
    }
    return out;
  }

  // is_empty throws when the folder does not exist, which is why SetUp creates it.
  bool temp_root_empty() const { return std::filesystem::is_empty(temp_root()); }

  static inline std::unique_ptr<test::ScratchDir> dir_;
  static inline TestCertificates certs_;
  static inline std::unique_ptr<HttpsServer> primary_, fallback_, untrusted_;
};

// The form with a map of platforms, looked up under "linux-x86_64", the system and architecture of
// service()'s target. kBare gives the same version in the flat form, without notes or date.
constexpr const char* kFull =
    R"({"version":"1.0.0","notes":"New dock","pub_date":"2025-03-01T12:00:00Z","platforms":{"linux-x86_64":{"url":"https://localhost/pkg","signature":"c2ln"}}})";
constexpr const char* kBare = R"({"version":"1.0.0","url":"https://localhost/pkg","signature":"c2ln"})";
constexpr const char* kSame = R"({"version":"0.3.1","url":"https://localhost/pkg","signature":"c2ln"})";
constexpr const char* kNoUrl = R"({"version":"1.0.0","signature":"c2ln"})";

TEST_F(UpdateCommands, CheckAsksTheChannelsEndpointsInOrder) {
  const std::string found_full =
      R"(ok {"available":true,"version":"1.0.0","date":"2025-03-01 12:00:00 +00:00","notes":"New dock"})";
  const std::string nothing = R"(ok {"available":false,"version":null,"date":null,"notes":null})";
  enum class Primary { good, down, untrusted };
  struct Case {
    const char* what;
    preferences::UpdateChannel channel;
    Primary primary;
    const char* primary_manifest;
    int primary_status;
    const char* fallback_manifest;
    int fallback_status;
    std::string reply;
    // How many requests each server must have logged. A refused certificate counts as 0, since the
    // handshake fails before a request is sent.
    int primary_asked, fallback_asked;
  };
  using C = preferences::UpdateChannel;
  // A usable manifest or a 204 ends the check at the primary; a failed connection, a status
  // outside 2xx or an unusable manifest passes it to the fallback. When both fail, a manifest that
  // was read but unusable gives the error text, and the general "Could not fetch" text is left for
  // statuses alone.
  const Case cases[] = {
      {"stable, primary answers", C::stable, Primary::good, kFull, 0, kBare, 0, found_full, 1, 0},
      {"beta, primary answers", C::beta, Primary::good, kFull, 0, kBare, 0, found_full, 1, 0},
      {"primary not listening", C::stable, Primary::down, nullptr, 0, kFull, 0, found_full, 0, 1},
      {"primary's certificate untrusted", C::stable, Primary::untrusted, kBare, 0, kFull, 0, found_full, 0, 1},
      {"204 from the primary ends the check", C::stable, Primary::good, nullptr, 204, kFull, 0, nothing, 1, 0},
      {"a status outside 2xx moves on", C::beta, Primary::good, nullptr, 500, kFull, 0, found_full, 1, 1},
      {"an unusable manifest moves on", C::stable, Primary::good, kNoUrl, 0, kFull, 0, found_full, 1, 1},
      {"equal version", C::stable, Primary::good, kSame, 0, kFull, 0, nothing, 1, 0},
      {"no notes or date", C::stable, Primary::good, kBare, 0, kFull, 0,
       R"(ok {"available":true,"version":"1.0.0","date":null,"notes":null})", 1, 0},
      {"only statuses outside 2xx", C::stable, Primary::good, nullptr, 500, nullptr, 404,
       "err updater check: Could not fetch a valid release JSON from the remote", 1, 1},
      {"the last reading error is named", C::stable, Primary::good, nullptr, 503, kNoUrl, 0,
       "err updater check: the `url` field was not set on the updater response", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_manifests();
    const std::string channel = c.channel == C::beta ? "beta" : "stable";
    serve_manifest("primary", channel, c.primary_manifest, c.primary_status);
    serve_manifest("fallback", channel, c.fallback_manifest, c.fallback_status);
    set_channel(c.channel);
    const std::string primary = c.primary == Primary::good        ? primary_->origin()
                                : c.primary == Primary::untrusted ? untrusted_->origin()
                                                                  : "https://localhost:1";
    EXPECT_EQ(check(service(primary, fallback_->origin())), c.reply);

    const auto asked_primary = take_requests(log(c.primary == Primary::untrusted ? "untrusted" : "primary"));
    const auto asked_fallback = take_requests(log("fallback"));
    EXPECT_EQ(static_cast<int>(asked_primary.size()), c.primary_asked);
    EXPECT_EQ(static_cast<int>(asked_fallback.size()), c.fallback_asked);
    // Both lists go through the same checks: after a move to the fallback, the path and the
    // channel header must still name the channel from the preferences.
    for (const auto* asked : {&asked_primary, &asked_fallback}) {
      for (const auto& r : *asked) {
        EXPECT_EQ(r["method"], "GET");
        EXPECT_EQ(r["path"], "/api/updates/" + channel + "/linux/x86_64/latest.json");
        EXPECT_EQ(r["headers"].value("X-Quorvantel-Channel", ""), channel);
        EXPECT_EQ(r["headers"].value("User-Agent", ""), "quorvantel-test");
      }
    }
  }
  clear_manifests();
}

TEST_F(UpdateCommands, EndpointsThatAreRefusedBeforeAnyRequest) {
  // Plain http, a space in the host and an unclosed IPv6 bracket each stop the check. In the third
  // call the primary is good and still gets no request, so the fallback's address is examined
  // before the primary is asked.
  EXPECT_THAT(check(service("http://localhost:1", fallback_->origin())),
              StartsWith("err updater builder endpoints: endpoint http://localhost:1/api/updates/stable/"));
  EXPECT_THAT(check(service("https://exa mple", fallback_->origin())), StartsWith("err invalid updater endpoint: "));
  EXPECT_THAT(check(service(primary_->origin(), "https://[::1")), StartsWith("err invalid updater fallback endpoint: "));
  auto bad_version = service(primary_->origin(), fallback_->origin());
  bad_version.current_version = "0.3";
  EXPECT_THAT(check(bad_version), StartsWith("err updater build: running version: "));
  EXPECT_TRUE(take_requests(log("primary")).empty());
  EXPECT_TRUE(take_requests(log("fallback")).empty());
}

TEST_F(UpdateCommands, TheSlotFollowsTheLastCheck) {
  const auto s = service(primary_->origin(), fallback_->origin());
  clear_manifests();
  serve_manifest("primary", "stable", kFull);
  ASSERT_THAT(check(s), StartsWith("ok {\"available\":true"));
  EXPECT_TRUE(slot_holds("1.0.0"));

  // A failing check keeps what the slot holds.
  serve_manifest("primary", "stable", nullptr, 500);
  serve_manifest("fallback", "stable", nullptr, 500);
  EXPECT_THAT(check(s), StartsWith("err updater check: "));
  EXPECT_TRUE(slot_holds("1.0.0"));

  // A check that finds nothing empties it, and the install then has nothing to do.
  serve_manifest("primary", "stable", kSame);
  // serve_manifest also removed the primary's 500. The fallback still answers 500, but an equal
  // version ends the check before it is asked.
  EXPECT_THAT(check(s), StartsWith("ok {\"available\":false"));
  EXPECT_TRUE(slot_empty());
  clear_records();
  Seams record;
  EXPECT_EQ(install(record), std::string("err ") + kNoPending);
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(record.steps.empty());
  clear_manifests();
}

TEST_F(UpdateCommands, RouterAnswersTheInstallWithoutAPendingUpdate) {
  EXPECT_EQ(call("install_pending_update"), std::string("err ") + kNoPending);
}

// Gives the same bytes on each call. 31 is odd, so 256 bytes in a row hold each value once: 7, 38,
// 69 and on to 255 at index 8, then 30. Zero bytes and line ends in the package would expose text
// handling on the way to the disk.
std::string package_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + 7) % 256);
  return s;
}

TEST_F(UpdateCommands, AGoodPackageReplacesTheExecutableAndRestartsIt) {
  const std::string bytes = package_bytes(300'000);
  const std::string sig = signed_package("good.bin", bytes, "a");
  Seams record;
  record.executable = dir.path() / "app" / "quorvantel";
  spill(record.executable, "old program");
  put_pending(fallback_->origin() + "/file/good.bin", sig);
  clear_records();

  EXPECT_EQ(install(record), "ok");
  EXPECT_EQ(slurp(record.executable), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(record.executable.c_str(), &st), 0);
  // The old program was written by an ordinary stream, which gives no execute permission, so 0755
  // has to come from the install.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The order matters: a restart replaces the process, and state not yet written to disk by then
  // would be lost.
  EXPECT_EQ(record.steps, (std::vector<std::string>{"drain", "restart " + record.executable.string()}));
  // Nothing is left beside the executable or in the temporary folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(record.executable.parent_path()), {}), 1);
  EXPECT_TRUE(temp_root_empty());

  const auto events = progress();
  ASSERT_GT(events.size(), 1u);
  std::uint64_t last = 0;
  // The first number is a running count, not the size of a piece: it must rise with each event and
  // end at 300000, and the total must be the full length from the first event on.
  for (const auto& [downloaded, total] : events) {
    EXPECT_GT(downloaded, last);
    last = downloaded;
    EXPECT_EQ(total, bytes.size());
  }
  EXPECT_EQ(events.back().first, bytes.size());
  EXPECT_TRUE(slot_empty());

  const auto asked = take_requests(log("fallback"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["headers"].value("X-Quorvantel-Channel", ""), "stable");
  EXPECT_EQ(asked[0]["headers"].value("Accept", ""), "application/octet-stream");
}

TEST_F(UpdateCommands, FailedInstallsChangeNothingAndEmptyTheSlot) {
  const std::string bytes = package_bytes(100'000);
  const std::string good = signed_package("pkg.bin", bytes, "a");
  const std::string other_key = signed_package("other.bin", bytes, "b");
  std::string changed_comment = signed_package("pkg.bin", bytes, "a", "quorvantel 9.9.9");
  // The new text is also 16 characters long, and only the trusted comment differs. The signature
  // over the package still fits; the second one, which covers the comment, does not.
  changed_comment.replace(changed_comment.find("quorvantel 9.9.9"), 16, "quorvantel 9.9.8");
  spill(root("fallback") / "pkg.bin", bytes);
  const std::string origin = fallback_->origin();
  const std::string http_url = "http://localhost:" + std::to_string(fallback_->port()) + "/file/pkg.bin";

  // Against a limit of 1000, an answer of 5000 bytes is refused in two ways: by its announced
  // length, and, with nolength=1, once the received bytes pass the limit.
  auto small_cap = service("", "").transport;
  small_cap.max_package_bytes = 1000;
  auto quick_stall = service("", "").transport;
  quick_stall.stall_timeout = 1s;

  struct Case {
    const char* what;
    std::string url;
    std::string sig;
    modules::updater::Transport transport;
    std::string error;  // after "err install: "; a trailing "*" matches a prefix
  };
  const Case cases[] = {
      {"another key", origin + "/file/pkg.bin", other_key, {}, "signature check failed: signature was made by another key*"},
      {"changed trusted comment", origin + "/file/pkg.bin", changed_comment, {},
       "signature check failed: trusted comment signature does not verify"},
      {"garbled signature", origin + "/file/pkg.bin", "not a signature", {}, "signature check failed: *"},
      {"404", origin + "/file/missing.bin", good, {}, "Download request failed with status: 404"},
      {"announced length over the cap", origin + "/bytes/5000", good, small_cap,
       "the answer announces 5000 bytes, more than the limit of 1000"},
      {"body over the cap", origin + "/bytes/5000?nolength=1", good, small_cap,
       "the body is longer than the limit of 1000 bytes"},
      {"stalled server", origin + "/stall?after=100&for=4", good, quick_stall, "no data received for 1 s"},
      {"plain http address", http_url, good, {}, "download URL is not HTTPS"},
      {"redirect to http", origin + "/redirect?to=" + http_url, good, {}, "redirect to a non-https address refused*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Seams record;
    record.executable = dir.path() / "app" / "quorvantel";
    spill(record.executable, "old program");
    put_pending(c.url, c.sig, c.transport);
    const std::string got = install(record);
    const std::string want = "err install: " + c.error;
    if (want.ends_with('*')) {
      EXPECT_THAT(got, StartsWith(want.substr(0, want.size() - 1)));
    } else {
      EXPECT_EQ(got, want);
    }
    // Whatever stage failed, the old program stays, neither drain nor restart has run, and the
    // download is removed. The slot is emptied too, so trying again needs a new check; the second
    // install shows that.
    EXPECT_EQ(slurp(record.executable), "old program");
    EXPECT_TRUE(record.steps.empty());
    EXPECT_TRUE(slot_empty());
    EXPECT_TRUE(temp_root_empty());
    EXPECT_EQ(install(record), std::string("err ") + kNoPending);
  }
}

TEST_F(UpdateCommands, ProgressWithoutALengthAndAfterAnHttpsRedirect) {
  // No Content-Length: the total stays 0 while the count grows (the bytes do not verify).
  put_pending(fallback_->origin() + "/bytes/200000?nolength=1&chunk=7000", signed_package("x.bin", "x", "a"));
  clear_records();
  Seams record;
  record.executable = dir.path() / "app" / "quorvantel";
  spill(record.executable, "old program");
  // The signature belongs to the one-byte package "x". It is checked after the whole body has
  // arrived, so the events still reach 200000 although the install fails.
  EXPECT_THAT(install(record), StartsWith("err install: signature check failed: "));
  auto events = progress();
  ASSERT_GT(events.size(), 1u);
  for (const auto& e : events) EXPECT_EQ(e.second, 0u);
  EXPECT_EQ(events.back().first, 200000u);

  // An https redirect is followed to the package.
  const std::string bytes = package_bytes(50'000);
  const std::string sig = signed_package("moved.bin", bytes, "a");
  put_pending(fallback_->origin() + "/redirect?to=" + fallback_->origin() + "/file/moved.bin", sig);
  EXPECT_EQ(install(record), "ok");
  EXPECT_EQ(slurp(record.executable), bytes);
}

// Runs `body` as the unprivileged user "nobody" when the tests run as root (root writes
// anywhere), else directly; gives its text.
std::string as_ordinary_user(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  // Giving up root cannot be undone, so it happens in a child, which sends its text back through
  // the pipe. The child leaves by _exit, so the exit handlers it inherited from the test program
  // do not run there.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The group comes first: after setuid the process no longer has the right to change it.
    std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? body() : "setuid failed";
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  // Reads until end of file, which can come only because the parent closed its own write end
  // before; a text longer than 512 bytes is put together from several reads.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

TEST_F(UpdateCommands, AnUnwritableFolderKeepsTheExecutable) {
  const std::string bytes = package_bytes(20'000);
  const auto folder = dir.path() / "dl";
  spill(folder / "package", bytes);
  Seams record;
  record.executable = dir.path() / "locked" / "quorvantel";
  // Mode 0555, set next on the folder, forbids an ordinary user to create or rename entries in it,
  // whatever the file's own mode; 0755 on the folder above lets that user reach it. The write
  // permission comes back before the checks, so that the folder can be deleted afterwards.
  spill(record.executable, "old program");
  ::chmod(record.executable.parent_path().c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  const std::string got = as_ordinary_user([&] {
    modules::updater::Package package(folder, folder / "package");
    package.keep();
    auto done = modules::updater::install_package(package, seams(record));
    return done ? "ok" : "err " + done.error();
  });
  ::chmod(record.executable.parent_path().c_str(), 0755);
  EXPECT_EQ(got, "err cannot replace " + record.executable.string() + ": Permission denied");
  EXPECT_EQ(slurp(record.executable), "old program");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(record.executable.parent_path()), {}), 1);
  EXPECT_TRUE(record.steps.empty());
}

// The product's restart: the replaced program runs in place of this process, with no
// arguments, and descriptors opened without close-on-exec do not reach it.
TEST_F(UpdateCommands, TheRestartRunsTheProgramAloneWithNoArguments) {
  const auto out = dir.path() / "restart.txt";
  const auto program = dir.path() / "app" / "new-program";
  // The script writes to a .part file and renames it at the end, so restart.txt exists only when
  // complete. Its first line is the argument count, the rest the shell's open descriptors, one a
  // line.
  spill(program, "#!/bin/sh\necho \"arguments $#\" > '" + out.string() + ".part'\nls /proc/$$/fd >> '" +
                     out.string() + ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n");
  ::chmod(program.c_str(), 0755);
  const auto seams = modules::updater::product_seams({});
  // A successful restart does not return, as the new program takes over the process, so it runs in
  // a child. If it does return, the child exits with 3; status 0 therefore means that the script
  // ran to its end.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // dup2 puts a copy on 40, and such a copy does not have close-on-exec set. The fixed high
    // number keeps it apart from descriptors the shell opens for itself.
    const int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC
    (void)::dup2(leaked, 40);
    (void)seams.restart(program);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string record = slurp(out);
  EXPECT_TRUE(record.starts_with("arguments 0\n")) << record;
  std::istringstream fds(record.substr(record.find('\n') + 1));
  // The shell keeps its script open on a descriptor of its own (10 and up); 40 is ours.
  for (std::string fd; std::getline(fds, fd);) EXPECT_NE(fd, "40") << "the leaked descriptor reached the program";
}

}  // namespace
}  // namespace quorvantel::commands
