#pragma once
// The program itself started for a black-box test: its own HOME and XDG folders under `dir`,
// on the test's X server, with these settings saved beforehand when given.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "json/value.hpp"
#include "preferences/preferences.hpp"
#include "support/eventually.hpp"
#include "support/linux/x_session.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::testing {

inline std::unique_ptr<LineChild> start_product(const Xvfb& x, const TempDir& dir,
                                                const std::optional<preferences::Preferences>& settings) {
  for (auto sub : {"run", "tmp", "home"}) std::filesystem::create_directories(dir / sub);
  if (settings) {
    const auto folder = dir / "data/com.quorvantel.desktop";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "preferences.json") << R"({"payload":)" << json::dump(settings->to_json_value()) << "}";
  }
  const auto log = dir / "state/com.quorvantel.desktop/logs/quorvantel.log";
  auto start = [&] {
    return std::make_unique<LineChild>(
        QV_EXECUTABLE, std::vector<std::string>{},
        std::vector<std::string>{"HOME=" + dir.file("home"), "XDG_DATA_HOME=" + dir.file("data"),
                                 "XDG_STATE_HOME=" + dir.file("state"), "XDG_RUNTIME_DIR=" + dir.file("run"),
                                 "TMPDIR=" + dir.file("tmp"), "DISPLAY=" + x.display()});
  };
  auto text = [&] {
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Beside a full parallel run the program once found no display on a server that had
  // answered; a second start tells a passing fault from a real one.
  auto program = start();
  for (int attempt = 0; attempt < 2 && program->started(); ++attempt) {
    bool headless = false;
    eventually(
        [&] {
          const auto all = text();
          if (all.find("start-up: ready") != std::string::npos) return true;
          return headless = all.find("shell: no display") != std::string::npos;
        },
        std::chrono::seconds(60));
    if (!headless) return program;
    std::fprintf(stderr, "the program found no display on %s (it answers the test: %s); starting it again\n",
                 x.display().c_str(), x.answers() ? "yes" : "no");
    program.reset();
    std::filesystem::remove(log);
    program = start();
  }
  return program;
}

}  // namespace quorvantel::testing
