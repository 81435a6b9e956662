/*
 * Declares the object behind the handles, which takes calls from two sides. Handles reach it
 * through of(), and the backend reports back through the BackendHost overrides. Window operations
 * go down to the backend as a WindowOp with the window's props, those meant for the main thread
 * through apply_on_main. The task queue has its own mutex, apart from the one for windows,
 * listeners and states, since work may come from other threads.
 */
#pragma once
// The shared application behind every `App` and `Window` handle. Internal to the shell.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <typeindex>
#include <vector>

#include "shell/builder.hpp"
#include "shell/desktop_backend.hpp"
#include "shell/tray.hpp"

namespace quorvantel::shell::detail {

using Task = std::move_only_function<void()>;

class Core final : public BackendHost, public std::enable_shared_from_this<Core> {
 public:
  Core(AppConfig config, std::unique_ptr<Backend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
       CommandHandler handler, SetupHook setup, platform::AppFolders folders);
  ~Core() override;

  // Needs a shared_ptr that already owns this object: shared_from_this throws std::bad_weak_ptr
  // otherwise, so neither the constructor nor the destructor can call it.
  App app() { return App(shared_from_this()); }
  // The label is not looked up here, so a handle can name a window that does not exist.
  Window window_handle(std::string label) { return Window(shared_from_this(), std::move(label)); }
  Result<void> setup_plugins();

  void post(Task task);
  // A default thread id equals no running thread's, so this is false until a real id is stored.
  bool on_main_thread() const { return main_thread_.load() == std::this_thread::get_id(); }

  void emit(Event event);
  Result<void> emit_to(std::string_view label, Event event);
  ListenerId listen(std::string event, EventHandler handler);
  void unlisten(ListenerId id);

  bool manage(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> state(std::type_index type) const;

  bool has_window(std::string_view label) const;
  std::vector<std::string> window_labels() const;
  std::optional<WindowProps> props(std::string_view label) const;
  Result<Window> create_window(WindowSpec spec);
  Result<void> change_window(std::string_view label, WindowOp op, const std::function<void(WindowProps&)>& change);
  Result<void> close_window(std::string_view label);
  void add_window_handler(std::string_view label, WindowEventHandler handler);
  // Asks on the calling thread without a hop to the main one, so a backend must cope with both.
  std::optional<Monitor> primary_monitor() { return backend_->primary_monitor(); }
  std::optional<std::vector<Monitor>> monitors() { return backend_->monitors(); }

  // The application behind a handle (Core is a friend of both).
  static Core& of(const App& app) { return *app.core_; }
  // The reference does not keep the Core alive: the handle has to outlive its use.
  static Core& of(const Window& window) { return *window.core_; }

  Result<void> set_window_icon(std::string_view label, Image image);
  Result<void*> native_handle(std::string_view label);
  Result<TrayIcon> create_tray_icon(TrayIconSpec spec);
  std::optional<TrayIcon> tray_by_id(std::string_view id);
  Result<void> set_tray_image(const std::string& id, std::optional<Image> image);
  std::optional<Image> default_window_icon() const;
  // The backend's desktop side; nullptr when it has none.
  DesktopBackend* desktop() const { return dynamic_cast<DesktopBackend*>(backend_.get()); }

  void invoke(std::string window_label, std::string name, std::string args_json, ReplyFn reply);
  void invoke(CommandInvocation call);

  Result<int> run(RunEventHandler on_event);
  void exit(int code);

  const std::string& identifier() const { return config_.identifier; }
  const platform::AppFolders& folders() const { return folders_; }

  // BackendHost
  void loop_started() override;
  // The GLib backend calls this once for each wake(), not once for each task.
  void drain() override;
  // SIGTERM and SIGINT arrive here on Linux with code 0, and can do so more than once.
  void exit_requested(int code) override;
  void session_ending() override;
  void window_close_requested(std::string_view label) override;
  void window_focus_changed(std::string_view label, bool focused) override;
  void window_painted(std::string_view label) override;
  const WebConfig& web_config() const override { return config_.web; }
  App app_handle() override { return app(); }
  void tray_menu_event(const std::string& tray_id, const std::string& item_id);

 private:
  struct WindowEntry {
    WindowProps props;
    std::vector<WindowEventHandler> handlers;
  };
  struct Listener {
    ListenerId id;
    std::string event;
    // Shared, so a copied pointer keeps the callable alive even if its listener is removed during
    // a delivery.
    std::shared_ptr<EventHandler> handler;
  };

  // Points into a vector: adding or erasing a window can leave it dangling, so use it under mutex_
  // and do not keep it.
  WindowEntry* find(std::string_view label);
  const WindowEntry* find(std::string_view label) const;
  // Runs an operation the backend must do on the main thread: now when on it, else posted.
  Result<void> apply_on_main(WindowOp op, const WindowProps& props);
  void close_on_main(const std::string& label);
  // Takes the handlers by value, so one that adds or removes handlers cannot disturb the list
  // being walked.
  void dispatch_window_event(const std::string& label, const WindowEvent& event,
                             std::vector<WindowEventHandler> handlers);
  void dispatch(CommandInvocation& call);
  void deliver_event(const Event& event);
  void deliver_run_event(const RunEvent& event);
  void begin_exit(int code);
  void finish_exit();

  AppConfig config_;
  // Declared before plugins_, so on destruction it outlives them unless it is reset earlier.
  std::unique_ptr<Backend> backend_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  platform::AppFolders folders_;
  RunEventHandler on_event_;

  std::atomic<std::thread::id> main_thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> started_{false};
  // Optional because 0 is a real exit code and could not also mean that none was given.
  std::optional<int> exit_before_start_;
  // Plain fields, unlike the atomics above: use from several threads would need a lock or other
  // ordering.
  bool exiting_ = false;
  bool exit_delivered_ = false;
  int exit_code_ = 0;
  std::optional<std::string> setup_error_;

  std::mutex tasks_mutex_;
  std::deque<Task> tasks_;

  // Mutable so const readers can lock it. It is not recursive, so a handler called under it would
  // deadlock on calling back into a method that locks it.
  mutable std::mutex mutex_;  // windows, listeners, states
  std::vector<WindowEntry> windows_;
  std::vector<Listener> listeners_;
  ListenerId next_listener_ = 1;
  // One value for each type; shared_ptr<void> remembers the original deleter, so the right
  // destructor runs.
  std::map<std::type_index, std::shared_ptr<void>> states_;
  // std::less<> lets a string_view look up an id without building a string.
  std::map<std::string, MenuEventHandler, std::less<>> trays_;  // by id, with their menu handlers

};

}  // namespace quorvantel::shell::detail
