// The running program's cost while nothing happens: the test build with its bridge on a display
// and session bus of its own, all four pages loaded (the search and preview windows opened once
// and hidden again, no toast), then the processor time of the program and every process under
// it (the web and network processes) over 60 s, read from /proc, as a share of one core. The
// budget is 1 % with the settings window shown, as after a start; a second run has it closed.
// Counters: core_pct from utime + stime; sched_pct from the scheduler's own nanoseconds
// (schedstat), which clock ticks cannot resolve; wakeups_per_s, how often any thread ran;
// own_wakeups, how often the program's own threads (named quorvantel...) ran over the window,
// whose budget is 0 (the toolkit's threads in the process and the web processes apart);
// wakeup_cost_us, what one idle wake-up costs on this machine. Where the time went, per process
// and per thread, and what the program logged meanwhile, go to stderr.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge_client.hpp"
#include "json/value.hpp"
#include "load_average.hpp"
#include "support/linux/spawn.hpp"
#include "support/linux/xvfb.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using quorvantel::bench::Bridge;
using quorvantel::bench::wait_until;
namespace fs = std::filesystem;
using quorvantel::json::Value;

constexpr double kBudgetPercent = 1.0;
constexpr auto kWindow = 60s;
constexpr long long kOwnWakeupBudget = 0;
// Long enough for the work that follows a start or a page load (the script engine's compiles
// and first collections), and a toast's 5.2 s, to be over before the window opens.
constexpr auto kSettle = 15s;
// The settings page makes its first automatic update check a minute after it loads: a one-off
// the window opens after, so it measures what goes on for as long as the program runs.
constexpr auto kFirstUpdateCheck = 75s;
// Often enough to see most short-lived threads; the reads cost this process, not the program.
constexpr auto kSample = 500ms;

// One process or thread as /proc shows it now.
struct Task {
  std::string name;
  long ticks = 0;         // utime + stime, in clock ticks
  long long run_ns = 0;   // time on a processor as the scheduler counts it (threads only)
  long long runs = 0;     // how often it was put on a processor: its wakeups, near enough
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fields after the command name in a stat line, which may hold spaces and parentheses.
std::optional<Task> read_task(const fs::path& dir) {
  const std::string stat = read_text(dir / "stat");
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  Task task;
  task.name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;  // field 3 of the line onwards
  for (std::string f; rest >> f && fields.size() < 13;) fields.push_back(f);
  if (fields.size() < 13) return std::nullopt;
  task.ticks = std::stol(fields[11]) + std::stol(fields[12]);
  long long waited = 0;  // time spent runnable but not running
  std::istringstream(read_text(dir / "schedstat")) >> task.run_ns >> waited >> task.runs;
  return task;
}

std::vector<int> numbers_in(std::istream&& in) {
  std::vector<int> out;
  for (int n; in >> n;) out.push_back(n);
  return out;
}

std::vector<int> threads_of(int pid) {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec))
    out.push_back(std::stoi(entry.path().filename().string()));
  return out;
}

// `root` and every process under it now, with their threads: pid -> (process, tid -> thread).
std::map<int, std::pair<Task, std::map<int, Task>>> snapshot(int root) {
  std::map<int, std::pair<Task, std::map<int, Task>>> out;
  std::vector<int> pending{root};
  while (!pending.empty()) {
    const int pid = pending.back();
    pending.pop_back();
    const fs::path dir = fs::path("/proc") / std::to_string(pid);
    auto process = read_task(dir);
    if (!process) continue;
    auto& [total, threads] = out[pid];
    total = *process;
    for (int tid : threads_of(pid)) {
      const fs::path task = dir / "task" / std::to_string(tid);
      if (auto thread = read_task(task)) threads[tid] = *thread;
      for (int child : numbers_in(std::istringstream(read_text(task / "children")))) pending.push_back(child);
    }
  }
  return out;
}

// A process or thread over the window: its counts at the first sample that saw it (zero when
// it began after the first) and at the last.
struct Seen {
  std::string name;
  Task first;
  Task last;
  long ticks() const { return last.ticks - first.ticks; }
  long long run_ns() const { return last.run_ns - first.run_ns; }
  long long runs() const { return last.runs - first.runs; }
};

struct Spent {
  double core_percent = 0;        // from utime + stime
  double scheduled_percent = 0;   // from the scheduler's own nanoseconds
  double wakeups_per_second = 0;
  long long own_wakeups = 0;      // threads we start, and the main thread
  long long toolkit_wakeups = 0;  // the libraries' threads in the program's process
  long long web_wakeups = 0;      // the web and network processes
};

// Our threads are named by us, cut to 15 bytes; unnamed ones keep the program's name.
bool ours(const std::string& thread_name) { return thread_name.starts_with("quorvantel"); }

// Samples the tree often, so threads that begin and end within the window are counted too.
class Watch {
 public:
  explicit Watch(int root) : root_(root) { sample(); }

  void sample() {
    const bool opening = processes_.empty();
    for (const auto& [pid, entry] : snapshot(root_)) {
      const auto& [process, threads] = entry;
      note(processes_[pid], process, opening);
      for (const auto& [tid, thread] : threads) {
        const std::pair key{pid, tid};
        if (note(threads_[key], thread, opening) && !opening) began_.insert(key);
      }
    }
  }

  // The sums, and where the time went printed to stderr.
  Spent account(double seconds, const char* title) const {
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    auto tick_percent = [&](long ticks) { return 100.0 * static_cast<double>(ticks) / hz / seconds; };
    auto ns_percent = [&](long long ns) { return 100.0 * static_cast<double>(ns) / 1e9 / seconds; };
    auto per_second = [&](long long n) { return static_cast<double>(n) / seconds; };
    Spent spent;
    std::fprintf(stderr, "%s, over %.1f s (%% of one core by ticks / by the scheduler):\n", title, seconds);
    for (const auto& [pid, process] : processes_) {
      // Threads by name: pools start and end threads of one name.
      struct Group {
        long long run_ns = 0, runs = 0;
        long ticks = 0;
        int threads = 0, began = 0;
      };
      std::map<std::string, Group> groups;
      Group all;
      for (auto at = threads_.lower_bound({pid, 0}); at != threads_.end() && at->first.first == pid; ++at) {
        const bool main = at->first.second == pid;
        for (Group* g : {&groups[main ? at->second.name + " (main)" : at->second.name], &all}) {
          g->ticks += at->second.ticks();
          g->run_ns += at->second.run_ns();
          g->runs += at->second.runs();
          g->threads += 1;
          g->began += began_.contains(at->first) ? 1 : 0;
        }
      }
      spent.core_percent += tick_percent(process.ticks());
      spent.scheduled_percent += ns_percent(all.run_ns);
      spent.wakeups_per_second += per_second(all.runs);
      for (auto at = threads_.lower_bound({pid, 0}); at != threads_.end() && at->first.first == pid; ++at) {
        long long& sum = pid != root_ ? spent.web_wakeups : ours(at->second.name) ? spent.own_wakeups : spent.toolkit_wakeups;
        sum += at->second.runs();
      }
      std::fprintf(stderr, "  %-16s pid %-7d %6.3f / %6.3f %%, %6.1f wakeups/s\n", process.name.c_str(), pid,
                   tick_percent(process.ticks()), ns_percent(all.run_ns), per_second(all.runs));
      for (const auto& [name, g] : groups) {
        if (g.runs == 0 && g.began == 0) continue;
        std::fprintf(stderr, "    %-16s x%-3d %6.3f / %6.3f %%, %6.1f wakeups/s, %d began meanwhile\n", name.c_str(),
                     g.threads, tick_percent(g.ticks), ns_percent(g.run_ns), per_second(g.runs), g.began);
      }
    }
    return spent;
  }

 private:
  // True when this is the first sight of it.
  static bool note(Seen& seen, const Task& now, bool opening) {
    const bool fresh = seen.name.empty();
    if (fresh) {
      seen.name = now.name;
      if (opening) seen.first = now;
    }
    seen.last = now;
    return fresh;
  }

  int root_;
  std::map<int, Seen> processes_;
  std::map<std::pair<int, int>, Seen> threads_;
  std::set<std::pair<int, int>> began_;
};

// The program with its bridge, its four pages loaded, the two on-demand windows hidden again.
class IdleSession {
 public:
  static IdleSession& get() {
    static IdleSession session;
    return session;
  }

  const std::string& error() const { return error_; }
  Bridge& bridge() { return *bridge_; }
  pid_t pid() const { return pid_; }
  // When the settings page had loaded.
  std::chrono::steady_clock::time_point settings_loaded() const { return settings_loaded_; }

  // Everything the program has logged so far.
  std::string log_text() const {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_ / "state/com.quorvantel.desktop/logs", ec))
      text += read_text(entry.path());
    return text;
  }

  // Empty when the windows are as the run wants them: settings as told, the others hidden.
  std::string expect_shown(bool settings) {
    const auto shown = bridge_->windows();
    for (auto label : {"main", "notifications", "stash-search", "quick-preview"})
      if (!shown.contains(label)) return std::string("no window ") + label;
    if (shown.at("main") != settings) return settings ? "the settings window is not shown" : "the settings window shows";
    if (shown.at("stash-search") || shown.at("quick-preview")) return "a hidden window shows";
    return {};
  }

 private:
  IdleSession() {
    const std::string display = quorvantel::testing::PrivateDisplay::ensure();
    if (display.empty()) {
      error_ = "Xvfb did not start";
      return;
    }
    // This unsets DISPLAY.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    for (auto sub : {"home", "data", "config", "state", "cache", "run", "tmp"}) fs::create_directories(dir_ / sub);
    ::chmod((dir_ / "run").c_str(), 0700);
    const std::string socket = dir_.file("bridge.sock");
    pid_ = quorvantel::testing::spawn_with_env(
        QV_BENCH_BRIDGED,
        {"HOME=" + dir_.file("home"), "XDG_DATA_HOME=" + dir_.file("data"), "XDG_CONFIG_HOME=" + dir_.file("config"),
         "XDG_STATE_HOME=" + dir_.file("state"), "XDG_CACHE_HOME=" + dir_.file("cache"),
         "XDG_RUNTIME_DIR=" + dir_.file("run"), "TMPDIR=" + dir_.file("tmp"), "PATH=/usr/bin:/bin",
         "DISPLAY=" + display,
         std::string("DBUS_SESSION_BUS_ADDRESS=") + g_getenv("DBUS_SESSION_BUS_ADDRESS"),
         // No accessibility bus on this private session bus: GTK would only try and warn.
         "NO_AT_BRIDGE=1", "QV_TEST_BRIDGE=" + socket});
    if (pid_ == 0) {
      error_ = "the program did not start";
      return;
    }
    bridge_ = std::make_unique<Bridge>(socket);
    if (!bridge_->connected()) {
      error_ = "the bridge never listened";
      return;
    }
    error_ = prepare();
  }

  ~IdleSession() {
    bridge_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (bus_) {
      g_test_dbus_down(bus_);
      g_object_unref(bus_);
    }
  }

  // What failed, or empty.
  std::string prepare() {
    const std::string ready = "return !!(window.qvBridge && document.readyState === 'complete')";
    const std::string hide = "await window.qvBridge.window.hide(); return true";
    for (auto label : {"main", "notifications"})
      if (!bridge_->page_true(label, ready)) return std::string(label) + " never loaded";
    settings_loaded_ = std::chrono::steady_clock::now();
    auto added = bridge_->command("add_text_to_stash", {{"content", "A few words for the preview.\n"}});
    auto items = bridge_->command("get_stash_items");
    if (!added || !items || !items->is_array() || items->empty())
      return "no stash item to preview: " + bridge_->last_error();
    const std::string item = (*items)[0]["id"].get<std::string>();

    if (!bridge_->command("open_stash_search")) return bridge_->last_error();
    if (!bridge_->page_true("stash-search", ready)) return "the search page never loaded";
    if (!bridge_->command("open_quick_preview", {{"itemId", item}})) return bridge_->last_error();
    if (!bridge_->page_true("quick-preview", ready)) return "the preview page never loaded";
    // Shown a moment, as a user would see them, then hidden the way their pages hide them.
    std::this_thread::sleep_for(2s);
    for (auto label : {"stash-search", "quick-preview"})
      if (!bridge_->page_true(label, hide)) return std::string(label) + " did not hide";
    return expect_shown(true);
  }

  quorvantel::testing::TempDir dir_;
  GTestDBus* bus_ = nullptr;
  pid_t pid_ = 0;
  std::chrono::steady_clock::time_point settings_loaded_;
  std::unique_ptr<Bridge> bridge_;
  std::string error_;
};

// What one timed wake-up that does nothing costs on this machine, in microseconds: a thread
// of this process waiting 250 ms at a time, as a loop that polls for input does. On a busy or
// virtual machine it is far from free, and the figures above are read against it.
class WakeupProbe {
 public:
  WakeupProbe()
      : thread_([this] {
          const auto first = read_task("/proc/thread-self");
          std::unique_lock lock(mutex_);
          while (!done_) wake_.wait_for(lock, 250ms);
          const auto last = read_task("/proc/thread-self");
          if (first && last && last->runs > first->runs)
            micros_ = static_cast<double>(last->run_ns - first->run_ns) / 1e3 / static_cast<double>(last->runs - first->runs);
        }) {}

  double stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
    return micros_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  double micros_ = 0;
  std::thread thread_;
};

void measure(benchmark::State& state, const char* title) {
  auto& session = IdleSession::get();
  std::this_thread::sleep_until(std::max(std::chrono::steady_clock::now() + kSettle, session.settings_loaded() + kFirstUpdateCheck));
  for (auto _ : state) {
    const std::string log_before = session.log_text();
    const auto start = std::chrono::steady_clock::now();
    WakeupProbe probe;
    Watch watch(session.pid());
    while (std::chrono::steady_clock::now() - start < kWindow) {
      std::this_thread::sleep_for(kSample);
      watch.sample();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    const auto spent = watch.account(seconds, title);
    // Whatever the program logs while nothing happens is a sign of work.
    const std::string logged = session.log_text();
    if (logged.size() > log_before.size()) std::fprintf(stderr, "  logged meanwhile:\n%s", logged.substr(log_before.size()).c_str());
    state.counters["core_pct"] = spent.core_percent;
    state.counters["sched_pct"] = spent.scheduled_percent;
    state.counters["budget_pct"] = kBudgetPercent;
    state.counters["wakeups_per_s"] = spent.wakeups_per_second;
    state.counters["wakeup_cost_us"] = probe.stop();
    state.counters["own_wakeups"] = static_cast<double>(spent.own_wakeups);
    const bool cpu_ok = spent.core_percent <= kBudgetPercent, wakeups_ok = spent.own_wakeups <= kOwnWakeupBudget;
    std::fprintf(stderr,
                 "%s: own threads woke %lld times in %.0f s (budget %lld), the toolkit's threads in the process %lld, "
                 "the web processes %lld; %.3f %% of a core (budget %.0f %%); load average %s\n",
                 title, spent.own_wakeups, seconds, kOwnWakeupBudget, spent.toolkit_wakeups, spent.web_wakeups,
                 spent.core_percent, kBudgetPercent, quorvantel::bench::load_average().c_str());
    state.SetLabel(std::string(cpu_ok ? "within" : "OVER") + " the 1 % budget, own wake-ups " +
                   (wakeups_ok ? "within" : "OVER") + " their budget of 0");
  }
}

void IdleSettingsShown(benchmark::State& state) {
  auto& session = IdleSession::get();
  std::string problem = session.error();
  if (problem.empty()) problem = session.expect_shown(true);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  measure(state, "settings window shown");
}

void IdleSettingsClosed(benchmark::State& state) {
  auto& session = IdleSession::get();
  std::string problem = session.error();
  if (problem.empty() && !session.bridge().ask({{"close", "main"}})) problem = "the bridge closed";
  // The close request is answered before the window has gone.
  if (problem.empty()) wait_until([&] { return (problem = session.expect_shown(false)).empty(); }, 10s);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  measure(state, "settings window closed");
}

BENCHMARK(IdleSettingsShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(IdleSettingsClosed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
