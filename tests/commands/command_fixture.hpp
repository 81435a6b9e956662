#pragma once
// A running application for command tests: the real router, a real application state in a
// temporary folder (staging root included), the recording shell backend and a recording dock.
// call() waits for the reply, whichever thread sends it.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/router.hpp"
#include "fakes/loop_thread.hpp"
#include "fakes/recording_backend.hpp"
#include "fakes/recording_dock.hpp"
#include "fakes/recording_shell_actions.hpp"
#include "support/temp_dir.hpp"
#include "modules/augment/staging/testing.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"

namespace quorvantel::testing {

// "ok {json}" or "err {text}".
inline std::string reply_text(const shell::CommandReply& r) { return r ? "ok " + *r : "err " + r.error(); }

class Commands : public ::testing::Test {
 protected:
  explicit Commands(bool with_dock = true) {
    modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
    shell::AppBuilder builder;
    builder.folders(folders);
    builder.invoke_handler(commands::command_router);
    builder.setup([this, with_dock](shell::App& app) -> shell::Result<void> {
      (void)app.manage(state::AppState::create(app));
      if (with_dock) {
        auto s = app.state<state::AppState>();
        std::lock_guard lock(s->dock.mutex);
        s->dock.value = fakes::make_recording_dock_handle(dock);
      }
      return {};
    });
    shell::WindowSpec main;
    main.label = "main";
    auto built = builder.build({"com.quorvantel.test", {main}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(built.has_value());
    app = std::make_unique<shell::App>(*built);
    loop = std::make_unique<fakes::LoopThread>(*app, rec);
    state = app->state<state::AppState>();
  }
  ~Commands() override {
    loop.reset();
    // Replaced items' folders go once the list without them is saved, on the writer's thread:
    // that is over before the folders are taken away here.
    if (state) state->persister->drain();
    std::filesystem::remove_all(folders.app_data / "quorvantel");
  }

  shell::CommandReply invoke(shell::CommandInvocation call) {
    auto done = std::make_shared<std::promise<shell::CommandReply>>();
    auto future = done->get_future();
    call.responder = shell::Responder([done](shell::CommandReply r) { done->set_value(std::move(r)); }, call.name);
    app->invoke(std::move(call));
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::unexpected("no reply");
    return future.get();
  }
  // A page's call with its argument text; no window: a caller inside the process.
  std::string call(std::string name, std::string args_text = "{}", std::optional<std::string> window = std::nullopt) {
    auto args = shell::parse_command_args(args_text);
    EXPECT_TRUE(args.has_value()) << args_text;
    return reply_text(invoke({std::move(name), std::move(window), std::move(*args), {}}));
  }
  std::string call_bytes(std::string name, std::string bytes) {
    shell::CommandArgs args;
    args.bytes = std::move(bytes);
    return reply_text(invoke({std::move(name), std::nullopt, std::move(args), {}}));
  }

  // The events delivered to `main` so far, as "name payload", once the main thread caught up.
  std::vector<std::string> events() { return delivered("main"); }
  // The events handed to the window `label`.
  std::vector<std::string> delivered(std::string_view label) {
    loop->sync();
    const std::string prefix = "deliver " + std::string(label) + " ";
    std::vector<std::string> out;
    for (const auto& line : rec->calls()) {
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    }
    return out;
  }
  std::vector<std::uint32_t> dock_messages() const {
    std::vector<std::uint32_t> out;
    for (const auto& p : dock->posts()) out.push_back(p.message);
    return out;
  }
  void clear_records() {
    loop->sync();
    rec->clear_calls();
  }

  // No command test opens, reveals or recycles anything for real.
  fakes::RecordingShellActions shell_actions;
  testing::TempDir dir;
  platform::AppFolders folders{dir.path() / "data", dir.path() / "log", dir.path() / "tmp", dir.path() / "run"};
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<fakes::RecordingDock> dock = std::make_shared<fakes::RecordingDock>();
  std::unique_ptr<shell::App> app;
  std::unique_ptr<fakes::LoopThread> loop;
  std::shared_ptr<state::AppState> state;
};

}  // namespace quorvantel::testing
