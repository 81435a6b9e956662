#pragma once
// The program itself started for a black-box test: its own HOME and XDG folders under `dir`,
// on the test's X server, with these settings saved beforehand when given.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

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
  auto program = std::make_unique<LineChild>(
      QV_EXECUTABLE, std::vector<std::string>{},
      std::vector<std::string>{"HOME=" + dir.file("home"), "XDG_DATA_HOME=" + dir.file("data"),
                               "XDG_STATE_HOME=" + dir.file("state"), "XDG_RUNTIME_DIR=" + dir.file("run"),
                               "TMPDIR=" + dir.file("tmp"), "DISPLAY=" + x.display()});
  // Back once the program is ready, or has said it found no display (which the test then sees).
  eventually(
      [&] {
        std::ifstream in(log);
        const std::string all(std::istreambuf_iterator<char>(in), {});
        return !program->started() || all.find("start-up: ready") != std::string::npos ||
               all.find("shell: no display") != std::string::npos;
      },
      std::chrono::seconds(60));
  return program;
}

}  // namespace quorvantel::testing
