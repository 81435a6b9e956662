#pragma once
// The program's spine: `run` assembles the application on the shell and runs its loop;
// `app_setup` builds the application state and starts what lives for the whole run.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/native_dock/native_dock.hpp"
#include "platform/app_folders.hpp"
#include "preferences/enums.hpp"
#include "shell/backend.hpp"
#include "shell/builder.hpp"
#include "shell/plugins/autostart.hpp"
#include "shell/plugins/logger.hpp"
#include "shell/plugins/single_instance.hpp"
#include "util/saturate.hpp"

namespace quorvantel {

// The program's version text.
inline constexpr std::string_view kVersion = QV_VERSION;
inline constexpr std::string_view kLibLogTarget = "quorvantel_lib";
inline constexpr std::size_t kConfigThreadStack = 8'388'608;
inline constexpr int kAbnormalExitCode = 101;

// The neighbours start-up calls, replaceable in tests.
struct Services {
  std::function<std::optional<modules::native_dock::NativeDockHandle>(
      shell::App, std::shared_ptr<modules::stash::StashManager>, std::shared_ptr<state::SharedPreferences>)>
      start_native_dock;
  std::function<shell::Result<void>(shell::App&)> setup_tray;
  std::function<void(shell::App&, bool light)> apply_theme_icon;
  std::function<void(shell::App&, bool enabled)> sync_launch_on_startup;
  std::function<bool()> system_uses_dark_theme;
  std::function<void(shell::App&)> bring_main_window_forward;
  std::function<shell::Result<void>(const shell::App&)> open_stash_search;
  // Makes the on-demand windows ahead, hidden; called once the settings page has first drawn.
  std::function<void(const shell::App&)> make_windows_ahead;
  // Starts the time-to-live sweeper's thread; an error when it cannot be started.
  std::function<shell::Result<void>(shell::App)> start_ttl_sweeper;
  // Starts the activation engine in its slot (last, so detection runs whether or not the
  // settings page ever loads).
  std::function<void(shell::App&)> start_activation;
};
Services default_services();

struct RunOptions {
  Services services = default_services();
  std::function<shell::AppConfig()> build_context;                // empty: build_app_context
  std::function<std::unique_ptr<shell::Backend>()> make_backend;  // empty: the platform's
  std::optional<platform::AppFolders> folders;                    // empty: the platform's
  std::string instance_endpoint;                                  // empty: the platform's
  shell::plugins::LoggerOptions logger;
  // Plugins registered after the product's own (a test build adds its own here).
  std::vector<std::function<std::unique_ptr<shell::Plugin>()>> extra_plugins;
};

// Starts the application and returns the process exit code.
int run();
// The entry's own argument: "--version" prints the version and ends; anything else starts the app.
int run_with_argument(std::string_view first_argument);
int run(RunOptions options);

shell::Result<void> app_setup(shell::App& app, const Services& services);

void on_second_instance(shell::App& app, const Services& services);
void hide_main_on_close(shell::Window& window, const shell::WindowEvent& event);
void on_dock_open_search(const shell::App& app, const Services& services);
void drain_persister_on_exit(shell::App& app, const shell::RunEvent& event);

using util::trunc_i32;
// The toast window's place: 16 logical pixels from the top and right edges of the whole monitor.
shell::PhysicalPosition toast_position(const shell::Monitor& monitor);
shell::WindowSpec notifications_window_spec();

}  // namespace quorvantel
