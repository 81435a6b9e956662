// Start-up to a painted settings window, side by side with a bare WebKitGTK window (one
// element, no script) in the same run, on a desktop as a user has one: Xvfb, openbox and
// xcompmgr. Each program is started from exec and watched from the X server: ours counts as
// mapped when its window is viewable, and as painted when it is in sight (mapped, a bounding
// shape that is not empty, not at opacity 0) with its card drawn down the middle of its own
// picture; the bare window counts as painted when its element's colour fills that line. The
// runs alternate, so both see the same machine. Budget: ours painted within 1.25 times the bare
// window, on the usual start (with the caches the start before kept); the first start of a run,
// with none, is printed beside it. Our log of the first run goes to stderr with each line's time since exec.
// Without a display: exec to the "start-up: ready" log line and the memory then, beside a
// program that only loads WebKitGTK and GTK and ends, which is what loading the window
// libraries only when a first window is made could save.
// A further case starts the bridged build once and reads the settings page's own navigation
// timings through the bridge once it has painted, to say where our time goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge_client.hpp"
#include "load_average.hpp"
#include "platform/fs.hpp"
#include "support/linux/spawn.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kBudgetRatio = 1.25;
constexpr int kRounds = 5;
// Starts before the counted ones: the first finds empty caches; each runs on until what it keeps
// for the next start is written. The software GL's cache fills over several starts (measured:
// its compiles took 1.8 s of our compositor's time on the first start, 0.8, 0.4, 0.3, then
// 15-30 ms from the fifth on), and a user's usual start is one after those.
constexpr int kWarmUps = 5;
constexpr auto kLimit = 90s;

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  return quorvantel::bench::wait_until(done, limit, 5ms);
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // windows come and go while read

// The display as a client sees it: windows by name, whether they are in sight, their pixels.
class Sight {
 public:
  explicit Sight(const std::string& name) : dpy_(XOpenDisplay(name.c_str())) {
    if (dpy_ == nullptr) return;
    XSetErrorHandler(ignore_x_errors);
    root_ = DefaultRootWindow(dpy_);
    opacity_ = XInternAtom(dpy_, "_NET_WM_WINDOW_OPACITY", False);
  }
  ~Sight() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  Sight(const Sight&) = delete;
  Sight& operator=(const Sight&) = delete;
  bool ok() const { return dpy_ != nullptr; }

  bool owned(const char* selection) { return XGetSelectionOwner(dpy_, XInternAtom(dpy_, selection, False)) != None; }

  // A few levels down: the window manager's frames hold the programs' windows.
  std::vector<Window> named(const std::string& title) {
    std::vector<Window> found, level{root_};
    for (int depth = 0; depth < 3; ++depth) {
      std::vector<Window> next;
      for (Window w : level) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy_, w, &root, &parent, &children, &count) == 0) continue;
        next.insert(next.end(), children, children + count);
        if (children != nullptr) XFree(children);
      }
      for (Window w : next) {
        char* name = nullptr;
        if (XFetchName(dpy_, w, &name) != 0 && name != nullptr) {
          if (title == name) found.push_back(w);
          XFree(name);
        }
      }
      level = std::move(next);
    }
    return found;
  }

  bool viewable(Window w, XWindowAttributes& a) { return XGetWindowAttributes(dpy_, w, &a) != 0 && a.map_state == IsViewable; }

  bool in_sight(Window w) {
    XWindowAttributes a;
    if (!viewable(w, a)) return false;
    int count = 0, ordering = 0;
    XRectangle* shape = XShapeGetRectangles(dpy_, w, ShapeBounding, &count, &ordering);
    if (shape != nullptr) XFree(shape);
    return count > 0 && opacity(w) != 0;
  }

  // The share of five points down the window's middle that `drawn` holds for, read from the
  // window's own picture (the compositor keeps one per window): alpha and RGB of each.
  double share(Window w, const std::function<bool(unsigned a, unsigned r, unsigned g, unsigned b)>& drawn) {
    XWindowAttributes a;
    if (!viewable(w, a) || a.width < 2 || a.height < 8) return 0;
    XImage* image = XGetImage(dpy_, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    int hits = 0;
    for (int j = 0; j < 5; ++j) {
      const unsigned long p = XGetPixel(image, a.width / 2, a.height * (2 + j) / 8);
      const unsigned alpha = a.depth == 32 ? (p >> 24) & 0xFF : 0xFF;
      hits += drawn(alpha, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) ? 1 : 0;
    }
    XDestroyImage(image);
    return hits / 5.0;
  }

 private:
  std::optional<unsigned long> opacity(Window w) {
    Atom kind;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, opacity_, 0, 1, False, XA_CARDINAL, &kind, &format, &count, &left, &data) != Success)
      return std::nullopt;
    std::optional<unsigned long> out;
    if (data != nullptr && count >= 1 && format == 32) out = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFF;
    if (data != nullptr) XFree(data);
    return out;
  }

  Display* dpy_;
  Window root_ = 0;
  Atom opacity_ = 0;
};

pid_t start(const char* program, const std::vector<std::string>& env, const std::string& log) {
  std::vector<std::string> e = env;
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, 1);
    ::dup2(out, 2);
    execle(program, program, static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  return pid;
}

void end(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// The desktop: Xvfb, then openbox and xcompmgr, each waited for by the selection it takes.
class Desktop {
 public:
  Desktop() {
    for (auto sub : {"managers", "tmp"}) fs::create_directories(dir_ / sub);
    int fds[2];
    if (pipe(fds) != 0) return;
    xvfb_ = fork();
    if (xvfb_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    for (char c = 0; ::read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    ::close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
    sight_ = std::make_unique<Sight>(display_);
    if (!sight_->ok()) {
      error_ = "the display does not answer";
      return;
    }
    const std::string home = dir_.file("managers");
    const std::vector<std::string> env{"DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home,
                                       "XDG_CACHE_HOME=" + home, "XDG_DATA_HOME=" + home, "PATH=/usr/bin:/bin"};
    for (auto [program, selection] : {std::pair{"/usr/bin/openbox", "WM_S0"}, {"/usr/bin/xcompmgr", "_NET_WM_CM_S0"}}) {
      managers_.push_back(start(program, env, home + "/" + fs::path(program).filename().string() + ".log"));
      if (!wait_until([&] { return sight_->owned(selection); }, 30s)) {
        error_ = std::string(program) + " never took " + selection;
        return;
      }
    }
  }
  ~Desktop() {
    sight_.reset();
    for (auto it = managers_.rbegin(); it != managers_.rend(); ++it) end(*it);
    end(xvfb_);
  }

  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }
  Sight& sight() { return *sight_; }

 private:
  quorvantel::testing::TempDir dir_;
  pid_t xvfb_ = 0;
  std::vector<pid_t> managers_;
  std::string display_;
  std::unique_ptr<Sight> sight_;
  std::string error_;
};

// Processor time of every thread of `root` and the processes under it, in seconds, by
// "process/thread" name (threads of one name summed).
std::map<std::string, double> thread_times(pid_t root) {
  std::map<std::string, double> out;
  auto read = [](const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const fs::path dir = fs::path("/proc") / std::to_string(pending.back());
    pending.pop_back();
    std::string process = read(dir / "comm");
    if (!process.empty() && process.back() == '\n') process.pop_back();
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(dir / "task", ec)) {
      std::string name = read(task.path() / "comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      long long run_ns = 0;
      std::istringstream(read(task.path() / "schedstat")) >> run_ns;
      out[process + "/" + name] += static_cast<double>(run_ns) / 1e9;
      std::istringstream children(read(task.path() / "children"));
      for (pid_t child; children >> child;) pending.push_back(child);
    }
  }
  return out;
}

struct Times {
  double mapped = 0;   // seconds from exec
  double in_sight = 0;
  double painted = 0;
};

// Starts the program and watches for its window; none when it never painted in time.
// `mapped` is called with the program's pid when its window is first mapped, and `running`
// once it has painted, before it ends; either may be empty.
std::optional<Times> time_start(Desktop& desktop, const char* program, const std::vector<std::string>& env,
                                const std::string& title, const std::string& log,
                                const std::function<bool(Sight&, Window)>& painted,
                                const std::function<void()>& running = {},
                                const std::function<void(pid_t)>& mapped = {}) {
  Sight& sight = desktop.sight();
  const auto start_time = Clock::now();
  const pid_t pid = start(program, env, log);
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - start_time).count(); };
  std::optional<Times> out;
  Times t;
  while (Clock::now() - start_time < kLimit && !out) {
    for (Window w : sight.named(title)) {
      XWindowAttributes a;
      if (t.mapped == 0 && sight.viewable(w, a)) {
        t.mapped = since();
        if (mapped) mapped(pid);
      }
      if (t.in_sight == 0 && sight.in_sight(w)) t.in_sight = since();
      if (painted(sight, w)) {
        t.painted = since();
        if (t.mapped == 0) t.mapped = t.painted;
        if (t.in_sight == 0) t.in_sight = t.painted;
        out = t;
        break;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  if (out && running) running();
  end(pid);
  // The next start finds no window of this one.
  wait_until([&] { return sight.named(title).empty(); }, 30s);
  return out;
}

// A user's program runs on after its window shows, and what it keeps for the next start (the
// software GL's compiled shaders above all) is written meanwhile; one ended at its first frame
// leaves some unwritten. A warm-up start runs until the caches have been still for a second.
void until_caches_written(const fs::path& caches) {
  auto last = quorvantel::platform::tree_size(caches);
  auto still_since = Clock::now();
  wait_until([&] {
    const auto now = quorvantel::platform::tree_size(caches);
    if (now != last) {
      last = now;
      still_since = Clock::now();
    }
    return Clock::now() - still_since >= 1s;
  }, 30s);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Our log of one run, each line with its time since exec (the log stamps wall-clock times).
void print_log_offsets(const fs::path& logs, std::chrono::system_clock::time_point exec_wall) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(logs, ec)) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // "[YYYY-MM-DD][HH:MM:SS.mmm]..."
      int h = 0, m = 0, s = 0, ms = 0;
      if (line.size() < 26 || std::sscanf(line.c_str() + 13, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) continue;
      const auto day = std::chrono::floor<std::chrono::days>(exec_wall);
      const auto at = day + std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s) +
                      std::chrono::milliseconds(ms);
      std::fprintf(stderr, "  %7.3f s  %s\n", std::chrono::duration<double>(at - exec_wall).count(), line.c_str() + 26);
    }
  }
}

// A private session bus for the runs; it unsets DISPLAY, which is passed on by hand.
class SessionBus {
 public:
  SessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) {
    g_test_dbus_up(bus_);
    address_ = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ~SessionBus() {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  const std::string& address() const { return address_; }

 private:
  GTestDBus* bus_;
  std::string address_;
};

// The desktop, a session bus and a folder for the homes of one case's runs.
struct Stage {
  Desktop desktop;
  SessionBus bus;
  quorvantel::testing::TempDir dir;
};

// A fresh home each time: a first start, with no state files and no instance running.
// A fresh home for each start, but for the caches: those are shared by every start of a run, as
// on a user's machine, where each start finds what the one before kept (the software GL's
// compiled shaders, the web engine's caches). The first start of a run finds none, as the first
// start after an install does.
fs::path caches_of(const fs::path& home) { return home.parent_path() / "cache"; }

std::vector<std::string> fresh_home(const fs::path& home, const Desktop& desktop, const SessionBus& bus) {
  const fs::path caches = caches_of(home);
  for (auto sub : {"home", "data", "config", "state", "run", "tmp"}) fs::create_directories(home / sub);
  fs::create_directories(caches);
  ::chmod((home / "run").c_str(), 0700);
  std::vector<std::string> env{"HOME=" + (home / "home").string(),
          "XDG_DATA_HOME=" + (home / "data").string(),
          "XDG_CONFIG_HOME=" + (home / "config").string(),
          "XDG_STATE_HOME=" + (home / "state").string(),
          "XDG_CACHE_HOME=" + caches.string(),
          "XDG_RUNTIME_DIR=" + (home / "run").string(),
          "TMPDIR=" + (home / "tmp").string(),
          "PATH=/usr/bin:/bin",
          "DISPLAY=" + desktop.display(),
          "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
          "NO_AT_BRIDGE=1"};
  // The web engine's and the software GL's own settings reach both programs, to weigh them.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("WEBKIT_") || var.starts_with("MESA_") || var.starts_with("LP_") || var.starts_with("GALLIUM_"))
      env.emplace_back(*e);
  }
  return env;
}

// Our card covers the middle line from its first frame on.
bool card_drawn(Sight& s, Window w) {
  return s.in_sight(w) && s.share(w, [](unsigned a, unsigned, unsigned, unsigned) { return a >= 128; }) >= 0.8;
}

// The bare window's one element fills it.
bool element_drawn(Sight& s, Window w) {
  auto near = [](unsigned v, unsigned want) { return (v > want ? v - want : want - v) <= 12; };
  return s.in_sight(w) && s.share(w, [&](unsigned, unsigned r, unsigned g, unsigned b) {
           return near(r, 30) && near(g, 144) && near(b, 255);
         }) >= 0.8;
}

void StartupSideBySide(benchmark::State& state) {
  Stage stage;
  if (!stage.desktop.error().empty()) return state.SkipWithError(stage.desktop.error().c_str());
  auto& [desktop, bus, dir] = stage;
  std::vector<double> ours_mapped, ours_painted, bare_painted;
  double first_ours = 0, first_bare = 0;
  std::string problem;
  for (auto _ : state) {
    for (int round = 0; round < kWarmUps + kRounds && problem.empty(); ++round) {
      const fs::path home = dir.path() / ("run-" + std::to_string(round));
      const auto env = fresh_home(home, desktop, bus);
      const auto exec_wall = std::chrono::system_clock::now();
      std::function<void()> keep_caches;
      if (round < kWarmUps) keep_caches = [&] { until_caches_written(caches_of(home)); };
      const auto ours =
          time_start(desktop, QV_BENCH_PRODUCT, env, "Quorvantel", (home / "ours.log").string(), card_drawn, keep_caches);
      const auto bare = time_start(desktop, QV_BENCH_BARE_WINDOW, env, "Bare WebKit window",
                                   (home / "bare.log").string(), element_drawn, keep_caches);
      if (!ours || !bare) {
        problem = !ours ? "our settings window never painted" : "the bare window never painted";
        break;
      }
      if (round == kWarmUps) {
        std::fprintf(stderr, "our log, round %d:\n", round);
        print_log_offsets(home / "state/com.quorvantel.desktop/logs", exec_wall);
      }
      std::fprintf(stderr, "round %d: ours mapped %.3f s, in sight %.3f s, painted %.3f s; bare mapped %.3f s, painted %.3f s%s\n",
                   round, ours->mapped, ours->in_sight, ours->painted, bare->mapped, bare->painted,
                   round == 0 ? " (empty caches, as a first start after an install; not counted)"
                   : round < kWarmUps ? " (warm-up, not counted)" : "");
      if (round == 0) {
        first_ours = ours->painted;
        first_bare = bare->painted;
      }
      if (round < kWarmUps) continue;
      ours_mapped.push_back(ours->mapped);
      ours_painted.push_back(ours->painted);
      bare_painted.push_back(bare->painted);
    }
    state.SetIterationTime(median(ours_painted));
  }
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const double ratio = median(ours_painted) / median(bare_painted);
  state.counters["ours_mapped_s"] = median(ours_mapped);
  state.counters["ours_painted_s"] = median(ours_painted);
  state.counters["bare_painted_s"] = median(bare_painted);
  state.counters["ratio"] = ratio;
  state.counters["budget"] = kBudgetRatio;
  state.counters["first_ratio"] = first_ours / first_bare;
  state.SetLabel(ratio <= kBudgetRatio ? "within budget" : "OVER budget");
  std::printf("start-up to a painted settings window: ours %.3f s (mapped %.3f s), bare WebKitGTK window %.3f s: "
              "%.2fx (budget %.2fx), medians of %d rounds with the caches of the start before; load average %s\n"
              "the first start, with empty caches: ours %.3f s, bare %.3f s: %.2fx\n",
              median(ours_painted), median(ours_mapped), median(bare_painted), ratio, kBudgetRatio, kRounds,
              quorvantel::bench::load_average().c_str(), first_ours, first_bare, first_ours / first_bare);
}

// The settings page's navigation as the page saw it, in milliseconds since its time origin.
constexpr const char* kNavigation = R"(const n = performance.getEntriesByType('navigation')[0] || {};
const marks = {origin: performance.timeOrigin, responseEnd: n.responseEnd, domInteractive: n.domInteractive,
  domContentLoaded: n.domContentLoadedEventEnd, load: n.loadEventEnd};
for (const e of performance.getEntriesByType('paint')) marks[e.name] = e.startTime;
for (const e of performance.getEntriesByType('resource')) marks['resource ' + e.name.split('/').pop()] = e.responseEnd;
return marks;)";

// Put into the settings page once it has loaded, before its window shows: when the page learns
// it is visible, its first animation frames after that (or after the probe went in, for a page
// drawing out of sight), when no part of it is marked loading any more, and how late a 20 ms
// timer runs (the time the page's thread was busy, with each stretch over 100 ms), all in
// milliseconds since the page's time origin. Not into
// the blank document a web view holds before its page.
constexpr const char* kProbe = R"(if (location.protocol === 'about:' || document.readyState !== 'complete') return false;
if (window.__qvProbe) return true;
const p = window.__qvProbe = {installed: performance.now(), visibleAtInstall: document.visibilityState === 'visible',
  visible: null, frames: [], loaded: null, busy: 0, stretches: []};
const f = () => { p.frames.push(performance.now()); if (p.frames.length < 12) requestAnimationFrame(f); };
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible' || p.visible !== null) return;
  p.visible = performance.now();
  requestAnimationFrame(f);
});
if (p.visibleAtInstall) requestAnimationFrame(f);
const loaded = () => {
  if (p.loaded !== null || document.querySelector('[data-loading]')) return;
  p.loaded = performance.now();
  watch.disconnect();
};
const watch = new MutationObserver(loaded);
watch.observe(document.body, {subtree: true, attributes: true, attributeFilter: ['data-loading'], childList: true});
loaded();
let last = performance.now();
setInterval(() => {
  const now = performance.now(), late = now - last - 20;
  if (late > 0) p.busy += late;
  if (late > 100 && p.stretches.length < 40) p.stretches.push([now, late]);
  last = now;
}, 20);
return true;)";

// One start of the bridged build: the page's own timings placed on the same time line as the
// moments seen from the X server.
void StartupWhereTheTimeGoes(benchmark::State& state) {
  Stage stage;
  if (!stage.desktop.error().empty()) return state.SkipWithError(stage.desktop.error().c_str());
  auto& [desktop, bus, dir] = stage;
  for (auto _ : state) {
    std::optional<quorvantel::json::Value> marks;
    std::optional<Times> times;
    std::chrono::system_clock::time_point exec_wall;
    pid_t pid = 0;
    std::map<std::string, double> at_map, at_paint;
    for (int round = 0; round <= kWarmUps; ++round) {  // the last is the one measured
      const fs::path home = dir.path() / ("bridged-" + std::to_string(round));
      auto env = fresh_home(home, desktop, bus);
      const std::string socket = (home / "bridge.sock").string();
      env.push_back("QV_TEST_BRIDGE=" + socket);
      exec_wall = std::chrono::system_clock::now();
      // The probe goes in from a thread of its own while the window is watched from this one.
      std::optional<quorvantel::bench::Bridge> bridge;
      std::thread prober([&] {
        bridge.emplace(socket);
        if (!bridge->connected()) return;
        if (!bridge->page_true("main", kProbe, 60s)) std::fprintf(stderr, "the probe never went into the page\n");
      });
      times = time_start(desktop, QV_BENCH_BRIDGED, env, "Quorvantel", (home / "out.log").string(), card_drawn, [&] {
        at_paint = thread_times(pid);
        prober.join();
        if (!bridge || !bridge->connected()) return;
        auto reply = bridge->ask({{"eval", kNavigation}, {"window", "main"}});
        if (reply && reply->value("ok", false)) marks = (*reply)["value"];
        auto probe = bridge->ask({{"eval", "return window.__qvProbe || null"}, {"window", "main"}});
        if (marks && probe && probe->value("ok", false)) (*marks)["probe"] = (*probe)["value"];
        else std::fprintf(stderr, "no probe: %s\n", probe ? quorvantel::json::dump(*probe).c_str() : "the bridge closed");
        if (round < kWarmUps) until_caches_written(caches_of(home));
      }, [&](pid_t started) {
        pid = started;
        at_map = thread_times(started);
      });
      if (prober.joinable()) prober.join();
      if (round == kWarmUps && times) print_log_offsets(home / "state/com.quorvantel.desktop/logs", exec_wall);
    }
    if (!times || !marks || !marks->contains("origin")) {
      state.SkipWithError("the bridged build never painted, or its page gave no timings");
      return;
    }
    state.SetIterationTime(times->painted);
    const double origin = std::chrono::duration<double>(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<long long>((*marks)["origin"].get<double>()))) -
        exec_wall).count();
    std::fprintf(stderr, "where the time goes (seconds since exec; load average %s):\n",
                 quorvantel::bench::load_average().c_str());
    std::fprintf(stderr, "  %7.3f  the page's navigation begins (program start and web process start before it)\n", origin);
    for (const auto& [name, at] : marks->items()) {
      if (name == "origin" || !at.is_number()) continue;
      std::fprintf(stderr, "  %7.3f  page: %s\n", origin + at.get<double>() / 1000, name.c_str());
    }
    if (marks->contains("probe") && (*marks)["probe"].is_object()) {
      const auto& p = (*marks)["probe"];
      auto at = [&](const quorvantel::json::Value& v) { return v.is_number() ? origin + v.get<double>() / 1000 : -1.0; };
      std::fprintf(stderr, "  %7.3f  page: probe in (%s)\n", at(p["installed"]),
                   p.value("visibleAtInstall", false) ? "already visible" : "hidden");
      std::fprintf(stderr, "  %7.3f  page: told it is visible\n", at(p["visible"]));
      std::fprintf(stderr, "  %7.3f  page: nothing marked loading any more\n", at(p["loaded"]));
      for (const auto& f : p["frames"]) std::fprintf(stderr, "  %7.3f  page: animation frame\n", at(f));
      for (const auto& stretch : p["stretches"])
        std::fprintf(stderr, "  %7.3f  page: its thread was busy for the %.3f s before this\n", at(stretch[0]),
                     stretch[1].get<double>() / 1000);
      std::fprintf(stderr, "           page: its thread busy %.3f s in all after the probe went in\n",
                   p.value("busy", 0.0) / 1000);
    }
    std::fprintf(stderr, "  %7.3f  window mapped\n  %7.3f  window in sight\n  %7.3f  card painted\n", times->mapped,
                 times->in_sight, times->painted);
    std::fprintf(stderr, "processor time between mapped and painted, by process/thread (over 10 ms):\n");
    for (const auto& [name, seconds] : at_paint) {
      const double spent = seconds - (at_map.contains(name) ? at_map[name] : 0.0);
      if (spent > 0.01) std::fprintf(stderr, "  %7.3f s  %s\n", spent, name.c_str());
    }
  }
}

// Exec to exit of the bare program with --exit: seconds and the peak memory in MB.
std::pair<double, double> load_only(const std::vector<std::string>& env) {
  std::vector<std::string> e = env;
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const auto start_time = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execle(QV_BENCH_BARE_WINDOW, QV_BENCH_BARE_WINDOW, "--exit", static_cast<char*>(nullptr), envp.data());
    _exit(127);
  }
  rusage usage{};
  int status = 0;
  ::wait4(pid, &status, 0, &usage);
  return {std::chrono::duration<double>(Clock::now() - start_time).count(), usage.ru_maxrss / 1024.0};
}

// The resident memory of a process now, in MB.
double resident_mb(pid_t pid) {
  std::ifstream in(fs::path("/proc") / std::to_string(pid) / "status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void StartupWithoutDisplay(benchmark::State& state) {
  quorvantel::testing::TempDir dir;
  std::vector<double> ready_s, ready_mb, load_s, load_mb;
  for (auto _ : state) {
    for (int round = 0; round <= 2 * kRounds; ++round) {
      const fs::path home = dir.path() / ("headless-" + std::to_string(round));
      for (auto sub : {"home", "data", "state", "run"}) fs::create_directories(home / sub);
      ::chmod((home / "run").c_str(), 0700);
      const std::vector<std::string> env{"HOME=" + (home / "home").string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                         "XDG_STATE_HOME=" + (home / "state").string(),
                                         "XDG_RUNTIME_DIR=" + (home / "run").string(), "PATH=/usr/bin:/bin"};
      const fs::path log = home / "state/com.quorvantel.desktop/logs/quorvantel.log";
      const auto start_time = Clock::now();
      const pid_t pid = start(QV_BENCH_PRODUCT, env, (home / "out.log").string());
      const bool ready = wait_until(
          [&] {
            std::ifstream in(log);
            return std::string(std::istreambuf_iterator<char>(in), {}).find("start-up: ready") != std::string::npos;
          },
          60s);
      const double seconds = std::chrono::duration<double>(Clock::now() - start_time).count();
      const double mb = resident_mb(pid);
      end(pid);
      if (!ready) return state.SkipWithError("the program never logged its start without a display");
      const auto [loaded_s, loaded_mb] = load_only(env);
      if (round == 0) continue;  // warms the caches
      ready_s.push_back(seconds);
      ready_mb.push_back(mb);
      load_s.push_back(loaded_s);
      load_mb.push_back(loaded_mb);
    }
    state.SetIterationTime(median(ready_s));
  }
  state.counters["ready_ms"] = median(ready_s) * 1000;
  state.counters["ready_MB"] = median(ready_mb);
  state.counters["toolkit_load_ms"] = median(load_s) * 1000;
  state.counters["toolkit_load_MB"] = median(load_mb);
  std::printf("without a display: ours %.0f ms from exec to ready, %.1f MB resident; loading WebKitGTK and GTK "
              "alone %.0f ms, %.1f MB (medians of %d runs); load average %s\n",
              median(ready_s) * 1000, median(ready_mb), median(load_s) * 1000, median(load_mb), 2 * kRounds,
              quorvantel::bench::load_average().c_str());
}

BENCHMARK(StartupSideBySide)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(StartupWhereTheTimeGoes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(StartupWithoutDisplay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
