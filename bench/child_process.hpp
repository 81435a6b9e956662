#pragma once
// Runs one of our operations in a child process of the same benchmark program, started
// through the shell like the command-line tool it is compared with, so both timings carry
// the same start-up costs and the ratios compare the work itself.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvantel::bench {

inline constexpr const char* child_flag = "--child";

inline std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string self_path() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return buf;
}

// The shell command that runs child operation `op` on `args`.
inline std::string child_command(const std::string& op, std::initializer_list<std::filesystem::path> args) {
  std::string cmd = shell_quote(self_path()) + " " + child_flag + " " + shell_quote(op);
  for (const auto& a : args) cmd += " " + shell_quote(a.string());
  return cmd;
}

// True when the command ran and exited with 0.
inline bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// User and system time of the children that ended so far, in seconds.
inline double children_cpu_seconds() {
  rusage r{};
  ::getrusage(RUSAGE_CHILDREN, &r);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return sec(r.ru_utime) + sec(r.ru_stime);
}

// Times `command` once per iteration; `tidy` runs after each, untimed. The counter cpu_s is
// the command's processor time per run, which a busy machine inflates less than wall time.
// False when a run failed (the benchmark is then marked as skipped).
inline bool time_command(benchmark::State& state, const std::string& command, const std::function<void()>& tidy) {
  double cpu = 0;
  for (auto _ : state) {
    const double before = children_cpu_seconds();
    if (!run_shell(command)) {
      state.SkipWithError(("failed: " + command).c_str());
      return false;
    }
    cpu += children_cpu_seconds() - before;
    state.PauseTiming();
    tidy();
    state.ResumeTiming();
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  return true;
}

using ChildOps = std::map<std::string, std::function<bool(const std::vector<std::filesystem::path>&)>>;

// In main, before anything else: when this process was started as a child, runs its
// operation and gives the exit code.
inline std::optional<int> run_as_child(int argc, char** argv, const ChildOps& ops) {
  if (argc < 3 || std::string(argv[1]) != child_flag) return std::nullopt;
  const auto op = ops.find(argv[2]);
  if (op == ops.end()) return 2;
  std::vector<std::filesystem::path> args(argv + 3, argv + argc);
  return op->second(args) ? 0 : 1;
}

}  // namespace quorvantel::bench
