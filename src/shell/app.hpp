#pragma once
// The application handle. Cheap to copy and usable from any thread; every copy reaches the same
// application. Emitting never blocks and never waits for the main thread: events are delivered
// on the main thread, to every window's page and to every core listener of the event's name.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "shell/command.hpp"
#include "shell/runtime.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace quorvantel::shell {

namespace detail {
class Core;
}

class App;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
class WeakApp;

class App {
 public:
  // Runs `fn` on the main thread, after the tasks handed over before it. Never blocks.
  void run_on_main(std::move_only_function<void()> fn) const;
  bool on_main_thread() const;

  // To every window and every core listener of `event`.
  void emit(std::string_view event, std::string payload_json) const;
  // The same, and a page that does not listen to it yet gets the newest once it does (a page
  // made ahead that is still starting).
  void emit_held(std::string_view event, std::string payload_json) const;
  // To the page of one window only; fails when no window has that label.
  Result<void> emit_to(std::string_view label, std::string_view event, std::string payload_json) const;
  ListenerId listen(std::string event, EventHandler handler) const;
  void unlisten(ListenerId id) const;

  // Managed state, one value per type. The first registration of a type wins: manage returns
  // false and keeps the earlier value when the type is already there.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  // The managed value of type T, or nullptr.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  std::optional<Window> window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  // Fails when a window with the label exists.
  Result<Window> create_window(WindowSpec spec) const;
  std::optional<Monitor> primary_monitor() const;
  // Every monitor in physical pixels; empty when they cannot be listed. Any thread.
  std::optional<std::vector<Monitor>> monitors() const;

  // Asks the loop to end: run events exit_requested, then exit, then `run` returns `code`.
  void exit(int code) const;

  const std::string& identifier() const;
  // The application's folders; an error when the platform could not resolve one.
  Result<std::filesystem::path> app_data_dir() const;
  Result<std::filesystem::path> log_dir() const;
  Result<std::filesystem::path> temp_dir() const;
  Result<std::filesystem::path> runtime_dir() const;

  // A page's command call, as the bridge hands it over: dispatched on the main thread to the
  // installed handler; `reply` is called exactly once.
  void invoke(std::string window_label, std::string name, std::string args_json, ReplyFn reply) const;
  // A call whose arguments are taken already (a raw byte body, or a caller inside the process).
  void invoke(CommandInvocation call) const;

  // The async runtime (runtime.hpp): a task on a runtime worker; a blocking job whose
  // continuation then runs on a worker with the job's value or its join error.
  void spawn(std::move_only_function<void()> task) const { shell::spawn(std::move(task)); }
  template <class Job, class Continuation>
  void spawn_blocking(Job job, Continuation continuation) const {
    shell::spawn_blocking(std::move(job), std::move(continuation));
  }

  // Runs the event loop on the calling thread, which becomes the main thread. Once the loop is
  // ready the configured windows are created, the setup hook runs, then the ready event. Returns
  // the exit code, or the setup hook's error (the caller treats it as fatal). When a plugin
  // asked to exit while the app was built, returns that code at once and runs nothing.
  Result<int> run(RunEventHandler on_event = {}) const;

  // A handle that does not keep the application alive (for what the application itself owns).
  WeakApp downgrade() const;

 private:
  friend class detail::Core;
  friend class WeakApp;
  explicit App(std::shared_ptr<detail::Core> core) : core_(std::move(core)) {}
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<detail::Core> core_;
};

class WeakApp {
 public:
  WeakApp() = default;
  std::optional<App> lock() const {
    if (auto core = core_.lock()) return App(std::move(core));
    return std::nullopt;
  }

 private:
  friend class App;
  explicit WeakApp(std::weak_ptr<detail::Core> core) : core_(std::move(core)) {}
  std::weak_ptr<detail::Core> core_;
};

}  // namespace quorvantel::shell
