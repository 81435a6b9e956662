#pragma once
// Start-up against the recording shell backend: folders of its own, neighbours that write what
// they were asked into a journal, and a way to run `run` or `app_setup` to the end.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "fakes/recording_backend.hpp"
#include "support/temp_dir.hpp"
#include "lib.hpp"
#include "modules/augment/staging/testing.hpp"
#include "util/uuid.hpp"

namespace quorvantel::testing {

class StartUp : public ::testing::Test {
 protected:
  StartUp() {
    // Keeps staged files inside this test's temporary folder.
    modules::augment::staging::testing::override_staging_root(folders.app_data / "quorvantel");
    // Lets run return by itself; a test that drives a live loop sets this to false.
    rec->exit_when_idle = true;
    rec->monitor = shell::Monitor{{0, 0}, {1920, 1080}, 1.0};
    // Each service holds its own copy of this lambda, but all of them write to this fixture's
    // journal, so the fixture must outlive them.
    auto note = [this](std::string line) {
      std::lock_guard lock(mutex);
      journal.push_back(std::move(line));
    };
    services.start_native_dock = [note](auto, auto, auto) {
      note("dock");
      return std::optional<modules::native_dock::NativeDockHandle>();
    };
    services.setup_tray = [this, note](shell::App&) -> shell::Result<void> {
      note("tray");
      // Read when the tray is set up, not when the fixture is built, so a test can set it in its
      // body. The journal has "tray" even when this fails.
      if (tray_error) return shell::failure(*tray_error);
      return {};
    };
    services.apply_theme_icon = [note](shell::App&, bool light) { note(light ? "icon light" : "icon dark"); };
    services.sync_launch_on_startup = [note](shell::App&, bool on) { note(on ? "launch on" : "launch off"); };
    services.system_uses_dark_theme = [note] {
      note("system theme");
      return true;
    };
    services.start_ttl_sweeper = [note](shell::App) -> shell::Result<void> {
      note("sweeper");
      return {};
    };
  }

  // Takes copies of services and folders, so changes made to the fixture's own after this call do
  // not reach the run.
  RunOptions options() {
    RunOptions o;
    o.services = services;
    o.folders = folders;
    o.build_context = [id = identifier] {
      shell::WindowSpec main;
      main.label = "main";
      main.visible = false;
      return shell::AppConfig{id, {main}};
    };
    // Shares the recording with the backend, so its calls can still be read after run has
    // returned.
    o.make_backend = [rec = rec] { return std::make_unique<fakes::RecordingBackend>(rec); };
    o.logger.standard_output = false;
    return o;
  }

  std::vector<std::string> journal_copy() {
    std::lock_guard lock(mutex);
    return journal;
  }

  // Must stay before folders, which is built from its path: members are initialised in the order
  // they are declared.
  testing::TempDir dir;
  // A short identifier keeps the instance socket's path within its limit.
  std::string identifier = "qv-" + util::new_uuid_v4().substr(0, 8);
  platform::AppFolders folders{dir.path() / "data", dir.path() / "log", dir.path() / "tmp", dir.path() / "run"};
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  Services services = default_services();
  std::optional<std::string> tray_error;
  std::mutex mutex;
  std::vector<std::string> journal;
};

}  // namespace quorvantel::testing
