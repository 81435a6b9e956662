#include "lib.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <thread>

#include "app_context.hpp"
#include "commands/autostart.hpp"
#include "commands/dock_desktop.hpp"
#include "commands/notify.hpp"
#include "commands/router.hpp"
#include "commands/shell_actions.hpp"
#include "commands/windows.hpp"
#include "log/log.hpp"
#include "modules/tray/tray.hpp"
#include "modules/native_dock/render/raster.hpp"
#include "modules/theme_icon/theme_icon.hpp"
#include "modules/activation/slot.hpp"
#include "modules/stash/ttl_sweeper.hpp"
#include "platform/http.hpp"
#include "platform/theme.hpp"
#include "platform/thread.hpp"
#include "shell/plugins/drag_out.hpp"
#include "state/app_state.hpp"

namespace quorvantel {
namespace {

using shell::App;

// A page drags out only the stash's own staged files.
shell::Result<std::vector<std::filesystem::path>> staged_files_only(const App& app,
                                                                   const std::vector<std::string>& paths) {
  auto state = app.state<state::AppState>();
  if (!state) return std::unexpected("the stash is not ready");
  return commands::staged_drag_paths(*state, paths);
}

int fatal(std::string_view text) {
  log::error(kLibLogTarget, "fatal: {}", text);
  std::fprintf(stderr, "quorvantel: fatal: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

shell::Result<void> start_sweeper_thread(App app) {
  auto thread = platform::try_spawn_detached("quorvantel-sweep", [app]() mutable {
    modules::stash::run_ttl_sweeper(std::move(app));
  });
  if (!thread) return shell::failure(thread.error());
  return {};
}

void place_toast_window(const shell::Window& window, const App& app) {
  if (auto monitor = app.primary_monitor()) (void)window.set_position(toast_position(*monitor));
  (void)window.set_ignore_cursor_events(true);
}

// Its page would take the web process from the settings page's first frames, so it is made
// after them, or at the first toast when that comes sooner.
void make_toast_window(const App& app) {
  if (app.window("notifications")) return;
  if (auto toast = app.create_window(notifications_window_spec())) place_toast_window(*toast, app);
}

// The settings page is on screen: what start-up had to do is done, and the pages made now do
// not compete with its first frame. Once, after the handlers of this event.
shell::WindowEventHandler after_first_paint(const App& app, const Services& services) {
  // Shared: the shell calls copies of a window's handlers.
  auto done = std::make_shared<bool>(false);
  return [weak = app.downgrade(), make = services.make_windows_ahead, done](shell::Window&,
                                                                          const shell::WindowEvent& event) {
    if (*done || event.kind() != shell::WindowEvent::Kind::painted) return;
    *done = true;
    if (auto app = weak.lock()) app->run_on_main([weak, make] {
        auto later = weak.lock();
        if (!later) return;
        make_toast_window(*later);
        if (make) make(*later);
      });
  };
}

// A toast before its window exists makes the window, whose page then gets the toast once it
// listens; the ones after reach the page as every event does.
void toast_before_its_window(const App& app, const shell::Event& toast) {
  if (app.window("notifications")) return;
  make_toast_window(app);
  (void)app.emit_to("notifications", toast.name, toast.payload);
}

}  // namespace

Services default_services() {
  return {
      .start_native_dock = modules::native_dock::start_native_dock,
      .setup_tray = modules::tray::setup_tray,
      .apply_theme_icon = modules::theme_icon::apply,
      .sync_launch_on_startup = commands::sync_launch_on_startup,
      .system_uses_dark_theme = platform::system_uses_dark_theme,
      .bring_main_window_forward = modules::tray::bring_main_window_forward,
      .open_stash_search = commands::open_stash_search,
      .make_windows_ahead = commands::make_stash_windows_ahead,
      .start_ttl_sweeper = start_sweeper_thread,
      .start_activation = [](shell::App& app) { modules::activation::start_in_slot(app, *app.state<state::AppState>()); },
  };
}

shell::PhysicalPosition toast_position(const shell::Monitor& m) {
  const double s = m.scale_factor;
  // In 64 bits, then saturated: a huge monitor or scale never wraps around.
  const std::int64_t x = std::int64_t{m.position.x} + std::int64_t{m.size.width} - trunc_i32(340.0 * s) -
                         trunc_i32(16.0 * s);
  const std::int64_t y = std::int64_t{m.position.y} + trunc_i32(16.0 * s);
  return {trunc_i32(static_cast<double>(x)), trunc_i32(static_cast<double>(y))};
}

shell::WindowSpec notifications_window_spec() { return window_config("notifications"); }

shell::Result<void> app_setup(App& app, const Services& services) {
  (void)app.manage(state::AppState::create(app));
  const auto state = app.state<state::AppState>();
  // Before the dock starts: its item actions reach the toasts and file-manager helpers here.
  (void)app.manage(commands::make_dock_desktop());

  // The rasteriser's first call sets up its locks; it must happen here, before the dock's thread draws.
  modules::native_dock::render::prepare_rasteriser();
  auto dock = services.start_native_dock(app, state->stash, state->preferences);
  {
    std::lock_guard lock(state->dock.mutex);
    state->dock.value = std::move(dock);
  }

  if (auto main = app.window("main")) {
    main->on_window_event(hide_main_on_close);
    main->on_window_event(after_first_paint(app, services));
  } else {
    make_toast_window(app);
  }
  app.listen(std::string(commands::events::kDockNotify), [weak = app.downgrade()](const shell::Event& toast) {
    if (auto live = weak.lock()) toast_before_its_window(*live, toast);
  });

  app.listen("dock-open-search", [app, services](const shell::Event&) { on_dock_open_search(app, services); });

  if (auto tray = services.setup_tray(app); !tray) return tray;

  const auto theme = state->preferences->get()->general.theme;
  services.apply_theme_icon(app, modules::theme_icon::light_flag(theme, services.system_uses_dark_theme));
  services.sync_launch_on_startup(app, state->preferences->get()->general.launchOnStartup);

  if (auto sweeper = services.start_ttl_sweeper(app); !sweeper) return sweeper;
  if (services.start_activation) services.start_activation(app);
  // What tests and people reading the log wait for: every start-up step has run.
  log::info(kLibLogTarget, "start-up: ready");
  return {};
}

void on_second_instance(App& app, const Services& services) { services.bring_main_window_forward(app); }

void hide_main_on_close(shell::Window& window, const shell::WindowEvent& event) {
  if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
  event.prevent_close();
  (void)window.hide();
}

void on_dock_open_search(const App& app, const Services& services) { (void)services.open_stash_search(app); }

void drain_persister_on_exit(App& app, const shell::RunEvent& event) {
  if (event.kind != shell::RunEvent::Kind::exit) return;
  if (auto state = app.state<state::AppState>()) state::drain_pending_writes(*state);
}

int run() { return run(RunOptions{}); }

int run_with_argument(std::string_view first_argument) {
  if (first_argument == "--version") {
    std::printf("Quorvantel %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
    return 0;
  }
  return run();
}

int run(RunOptions options) {
  platform::http::global_init();  // before any thread starts
  shell::prepare_web_engine();
  const Services services = options.services;
  shell::AppBuilder builder;
  builder.plugin(std::make_unique<shell::plugins::SingleInstance>(
      [services](App& app, const shell::plugins::SecondLaunch&) { on_second_instance(app, services); },
      options.instance_endpoint));
  builder.plugin(std::make_unique<shell::plugins::Logger>(options.logger));
  // The state files, quitting and updates are ours, not the shell's: the persister, the tray
  // and the update commands own them, so no plugin stands in for them here.
  builder.plugin(std::make_unique<shell::plugins::Autostart>(std::string(kProductName)));
  builder.plugin(std::make_unique<shell::plugins::DragOut>(staged_files_only));
  for (const auto& make : options.extra_plugins) builder.plugin(make());
  builder.invoke_handler(commands::command_router);
  builder.setup([services](App& app) { return app_setup(app, services); });
  if (options.folders) builder.folders(*options.folders);

  // Building the configuration needs a deep stack.
  auto build_context = options.build_context ? options.build_context : build_app_context;
  std::optional<shell::AppConfig> config;
  auto started = platform::run_with_stack("quorvantel-config", kConfigThreadStack, [&] {
    try {
      config = build_context();
    } catch (...) {
      config.reset();
    }
  });
  if (!started) return fatal("unable to create thread with 8MiB stack");
  if (!config) {
    std::fputs("quorvantel: the generated context failed during creation\n", stderr);
    return kAbnormalExitCode;
  }

  auto backend = options.make_backend ? options.make_backend() : shell::make_default_backend();
  auto app = builder.build(std::move(*config), std::move(backend));
  if (!app) return fatal("building the application failed: " + app.error());

  auto code = app->run(drain_persister_on_exit);
  if (!code) return fatal("setup failed: " + code.error());
  return *code;
}

}  // namespace quorvantel
