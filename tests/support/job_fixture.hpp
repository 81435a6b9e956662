#pragma once
// A running app over the recording shell with the fixture's stash in its managed state. Every
// event the jobs emit and every dock post land in one ordered log (posts go through the main
// thread too, so their order against the events is the order the job sent them in); a post
// records the counter as it was at that moment.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fakes/loop_thread.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "modules/stash/jobs/context.hpp"
#include "shell/builder.hpp"
#include "state/app_state.hpp"
#include "support/stash_fixture.hpp"

namespace quorvantel::testing {

namespace jobs = modules::stash::jobs;

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Logged {
  std::string name;  // an event's name, or "post"
  std::string payload;
};

class JobFixture : public StashFixture {
 protected:
  JobFixture() {
    state->stash = stash;
    state->preferences = std::make_shared<state::SharedPreferences>(preferences::Preferences::defaults());
    state->persister =
        modules::persistence::Persister::create_without_writer({.folder = platform::path_to_utf8(dir / "data")});
    shell::AppBuilder builder;
    builder.folders({dir / "data", dir / "log", dir / "tmp", ""});
    auto built = builder.build({"com.quorvantel.test", {}}, std::make_unique<fakes::RecordingBackend>(rec));
    EXPECT_TRUE(built);
    app = std::make_unique<shell::App>(*built);
    app->manage(state);
    for (const char* name : {"stash-changed", "dock-notify", "notification-added", "conversion-progress"})
      app->listen(name, [this](const shell::Event& e) { seen.push_back({e.name, keep_payloads ? e.payload : ""}); });
    loop = std::make_unique<fakes::LoopThread>(*app, rec);
  }
  ~JobFixture() override { loop->stop(); }

  // A context whose posts are logged; `dock` false: no dock window.
  jobs::JobContext context(bool dock = true) {
    jobs::JobContext ctx{*app, stash, std::nullopt, jobs::Operations::real(), nullptr};
    if (dock) {
      ctx.dock.emplace();
      ctx.dock->hwnd = 42;
    }
    ctx.ops.post_refresh = [this](const modules::native_dock::NativeDockHandle& handle) {
      const std::string line = std::to_string(handle.hwnd) + " pending " + std::to_string(pending->load());
      app->run_on_main([this, line] { seen.push_back({"post", line}); });
    };
    return ctx;
  }

  // The log once everything sent so far has arrived.
  const std::vector<Logged>& settled() {
    loop->sync();
    return seen;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& l : settled()) out.push_back(l.name);
    return out;
  }
  std::vector<std::string> payloads(std::string_view name) {
    std::vector<std::string> out;
    for (const auto& l : settled())
      if (l.name == name) out.push_back(l.payload);
    return out;
  }
  void clear_log() {
    loop->sync();
    seen.clear();
  }

  std::shared_ptr<modules::stash::StashManager> stash{&manager, [](modules::stash::StashManager*) {}};
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<state::AppState> state = std::make_shared<state::AppState>();
  jobs::PendingJobs pending = std::make_shared<jobs::PendingJobs::element_type>(7);
  std::unique_ptr<shell::App> app;
  std::unique_ptr<fakes::LoopThread> loop;
  std::vector<Logged> seen;  // touched on the main thread only
  std::atomic<bool> keep_payloads{true};
};

}  // namespace quorvantel::testing
