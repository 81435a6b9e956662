// Update packages: verifying a minisign signature against `minisign -V` on the same file in
// the same run (goal: at most 1.2x), and the peak memory a download from a local HTTPS server
// adds (goal: under 16 MiB for 256 MiB). QV_BENCH_BYTES sets the package size (default
// 256 MiB). Needs minisign, openssl and python3; ours runs in a child process started through
// the shell, like minisign.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "child_process.hpp"
#include "modules/updater/minisign.hpp"
#include "modules/updater/package.hpp"
#include "platform/http.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_dir.hpp"
#include "util/base64.hpp"

namespace {

using namespace quorvantel;
namespace fs = std::filesystem;
using bench::shell_quote;

std::uint64_t bench_bytes() {
  const char* v = std::getenv("QV_BENCH_BYTES");
  return v != nullptr ? std::strtoull(v, nullptr, 10) : (std::uint64_t{256} << 20);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string b64(const std::string& t) {
  return util::base64_encode({reinterpret_cast<const std::uint8_t*>(t.data()), t.size()});
}

// Peak resident memory of this process so far, in KiB.
long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

struct Corpus {
  testing::TempDir dir;
  fs::path pkg = dir / "pkg";
  fs::path pub = dir / "k.pub";
  fs::path sec = dir / "k.sec";
  fs::path sig = dir / "pkg.minisig";
  bool ok = false;
  Corpus() {
    // The pattern the test server's /bytes/N sends, so the download verifies too.
    {
      std::ofstream out(pkg, std::ios::binary);
      std::string block(251 * 4096, '\0');
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
      for (std::uint64_t left = bench_bytes(); left > 0;) {
        const auto n = std::min<std::uint64_t>(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
    }
    ok = bench::run_shell("minisign -G -W -f -p " + shell_quote(pub.string()) + " -s " + shell_quote(sec.string()) +
                          " >/dev/null 2>&1") &&
         bench::run_shell("minisign -S -s " + shell_quote(sec.string()) + " -m " + shell_quote(pkg.string()) + " -x " +
                          shell_quote(sig.string()) + " >/dev/null 2>&1");
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_MinisignVerify(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ok) return state.SkipWithError("minisign missing");
  bench::time_command(state,
                      "minisign -V -q -p " + shell_quote(c.pub.string()) + " -m " + shell_quote(c.pkg.string()) +
                          " -x " + shell_quote(c.sig.string()),
                      [] {});
}

void BM_OursVerify(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ok) return state.SkipWithError("minisign missing");
  bench::time_command(state, bench::child_command("verify", {c.pub, c.sig, c.pkg}), [] {});
}

// The same work without the start of a process (this program links the whole core, whose
// start alone costs a few tenths of a second on a busy machine).
void BM_OursVerifyInProcess(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ok) return state.SkipWithError("minisign missing");
  const std::string pub = b64(slurp(c.pub));
  const std::string sig = b64(slurp(c.sig));
  for (auto _ : state) {
    if (!modules::updater::verify_minisign(pub, sig, c.pkg)) return state.SkipWithError("does not verify");
  }
}

bool child_verify(const std::vector<fs::path>& a) {
  return a.size() == 3 && modules::updater::verify_minisign(b64(slurp(a[0])), b64(slurp(a[1])), a[2]).has_value();
}

// The test server on a certificate of its own; ends with this process.
struct Server {
  pid_t pid = -1;
  int port = 0;
  int stdin_fd = -1;
  Server(const fs::path& dir) {
    const std::string d = dir.string();
    if (!bench::run_shell("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                          "subjectAltName=DNS:localhost -keyout " +
                          shell_quote(d + "/s.key") + " -out " + shell_quote(d + "/s.pem") + " >/dev/null 2>&1"))
      return;
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      const std::string script = QV_BENCH_TESTS_DIR "/support/https/server.py";
      ::execlp("python3", "python3", script.c_str(), "--cert", (d + "/s.pem").c_str(), "--key", (d + "/s.key").c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_fd = in[1];
    char line[32] = {};
    if (FILE* f = ::fdopen(out[0], "r")) {
      if (std::fgets(line, sizeof line, f) != nullptr) port = std::atoi(line);
      std::fclose(f);
    }
  }
  ~Server() {
    if (stdin_fd >= 0) ::close(stdin_fd);
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// Downloads /bytes/N into a private folder and verifies it; prints the peak memory it added.
bool child_download(const std::vector<fs::path>& a) {
  if (a.size() != 5) return false;
  modules::updater::FoundUpdate found;
  found.download_url = a[0].string();
  found.signature = b64(slurp(a[2]));
  found.transport.public_key = b64(slurp(a[1]));
  found.transport.ca_file = a[3].string();
  platform::http::global_init();
  const long before = peak_rss_kib();
  auto package = modules::updater::download_verified(found, a[4], {}, {});
  const long after = peak_rss_kib();
  std::printf("%ld\n", after - before);
  return package.has_value();
}

void BM_DownloadPeakMemory(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ok) return state.SkipWithError("minisign missing");
  Server server(c.dir.path());
  if (server.port == 0) return state.SkipWithError("openssl or python3 missing");
  const std::string url = "https://localhost:" + std::to_string(server.port) + "/bytes/" + std::to_string(bench_bytes());
  const fs::path temp = c.dir / "downloads";
  fs::create_directories(temp);
  long added = 0;
  for (auto _ : state) {
    const std::string cmd = bench::child_command("download", {url, c.pub, c.sig, c.dir / "s.pem", temp});
    FILE* p = ::popen(cmd.c_str(), "r");
    char line[64] = {};
    if (p == nullptr || std::fgets(line, sizeof line, p) == nullptr || ::pclose(p) != 0)
      return state.SkipWithError("download failed");
    added = std::max(added, std::strtol(line, nullptr, 10));
  }
  state.counters["peak_added_MiB"] = static_cast<double>(added) / 1024.0;
}

}  // namespace

BENCHMARK(BM_MinisignVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OursVerify)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OursVerifyInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DownloadPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
  if (auto code = bench::run_as_child(argc, argv, {{"verify", child_verify}, {"download", child_download}})) return *code;
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double theirs = reporter.find("BM_MinisignVerify");
  const double ours = reporter.find("BM_OursVerify");
  const double in_process = reporter.find("BM_OursVerifyInProcess");
  if (theirs > 0 && ours > 0) std::printf("verify ratio ours/minisign: %.2f (goal <= 1.20)\n", ours / theirs);
  if (theirs > 0 && in_process > 0) std::printf("verify ratio ours in process/minisign: %.2f\n", in_process / theirs);
  return 0;
}
