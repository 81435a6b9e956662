/*
 * Carries the application's work to the thread that runs the backend's loop, through one queue of
 * tasks. Windows, listeners and managed state are guarded by mutex_, which is released before the
 * backend or a handler is called, so those can call back in. run hands control to the backend;
 * loop_started then creates the configured windows, runs the setup hook and opens the queue.
 * Leaving goes through begin_exit and then finish_exit, each of which acts once.
 */
#include "shell/core.hpp"

#include <algorithm>
#include <exception>

#include "log/log.hpp"

namespace quorvantel::shell::detail {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell";

// No exception leaves a callback of the loop: it is logged and the loop goes on.
template <class F>
void guarded(std::string_view what, F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    log::error(kTarget, "shell: {} threw: {}", what, e.what());
  } catch (...) {
    log::error(kTarget, "shell: {} threw an unknown exception", what);
  }
}

std::string_view run_event_name(RunEvent::Kind kind) {
  switch (kind) {
    case RunEvent::Kind::ready: return "ready";
    case RunEvent::Kind::exit_requested: return "exit requested";
    case RunEvent::Kind::exit: return "exit";
  }
  return "run event";
}

}  // namespace

// The building thread counts as the main thread until run stores its own.
Core::Core(AppConfig config, std::unique_ptr<Backend> backend, std::vector<std::unique_ptr<Plugin>> plugins,
           CommandHandler handler, SetupHook setup, platform::AppFolders folders)
    : config_(std::move(config)),
      backend_(std::move(backend)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      setup_(std::move(setup)),
      folders_(std::move(folders)),
      main_thread_(std::this_thread::get_id()) {}

// Plugins go first so that nothing they hold outlives the backend they may talk to.
Core::~Core() { plugins_.clear(); }

Result<void> Core::setup_plugins() {
  App handle = app();
  for (auto& plugin : plugins_) {
    Result<void> r;
    // A thrown std::exception counts as a failed setup, so the build reports it under the plugin's
    // name like a returned error.
    try {
      r = plugin->setup(handle);
    } catch (const std::exception& e) {
      r = failure(e.what());
    }
    if (!r) return failure(fmt::format("plugin {}: {}", plugin->name(), r.error()));
    // A plugin that ended the start (a second instance handing over): the rest would set up,
    // and log, a start that never happens.
    if (exit_before_start_) break;
  }
  return {};
}

void Core::post(Task task) {
  bool wake = false;
  {
    std::lock_guard lock(tasks_mutex_);
    // Only the post that finds the queue empty wakes the loop: three posts before a drain cause
    // one wake, and that drain takes all three. The wake happens after the lock is released.
    wake = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  if (wake) backend_->wake();
}

void Core::drain() {
  if (!started_.load()) return;  // loop_started drains once setup is done
  std::deque<Task> batch;
  {
    std::lock_guard lock(tasks_mutex_);
    // The batch is taken whole and run without the lock, so a task may post. What it posts lands
    // in the emptied queue, wakes the loop again and waits for a later drain.
    batch.swap(tasks_);
  }
  for (auto& task : batch) guarded("task on the main thread", task);
}

// ---- events

void Core::emit(Event event) {
  // Even on the main thread delivery is queued, so emit returns before a listener runs. The
  // captured pointer keeps the core alive until then.
  post([self = shared_from_this(), event = std::move(event)] { self->deliver_event(event); });
}

Result<void> Core::emit_to(std::string_view label, Event event) {
  if (!has_window(label)) return failure(fmt::format("window {} not found", label));
  post([self = shared_from_this(), label = std::string(label), event = std::move(event)] {
    // The window may have closed between the check above and this task, in which case the event is
    // dropped.
    if (self->has_window(label)) self->backend_->deliver(label, event);
  });
  return {};
}

void Core::deliver_event(const Event& event) {
  std::vector<std::string> labels;
  // Shared pointers keep each handler alive during delivery, even if a listener calls unlisten.
  // One removed midway is still called for this event, and one added midway is not.
  std::vector<std::shared_ptr<EventHandler>> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& w : windows_) labels.push_back(w.props.label);
    for (const auto& l : listeners_) {
      if (l.event == event.name) handlers.push_back(l.handler);
    }
  }
  for (const auto& label : labels) backend_->deliver(label, event);
  for (const auto& h : handlers) guarded("event listener", [&] { (*h)(event); });
}

ListenerId Core::listen(std::string event, EventHandler handler) {
  std::lock_guard lock(mutex_);
  const ListenerId id = next_listener_++;
  listeners_.push_back({id, std::move(event), std::make_shared<EventHandler>(std::move(handler))});
  return id;
}

void Core::unlisten(ListenerId id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

// ---- managed state

bool Core::manage(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing value of the type in place and returns false for the second one.
  return states_.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> Core::state(std::type_index type) const {
  std::lock_guard lock(mutex_);
  auto it = states_.find(type);
  return it == states_.end() ? nullptr : it->second;
}

// ---- windows

Core::WindowEntry* Core::find(std::string_view label) {
  // The caller holds mutex_ and must not use the pointer after releasing it, since another thread
  // may then erase the entry.
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const WindowEntry& w) { return w.props.label == label; });
  return it == windows_.end() ? nullptr : &*it;
}

const Core::WindowEntry* Core::find(std::string_view label) const { return const_cast<Core*>(this)->find(label); }

bool Core::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return find(label) != nullptr;
}

std::vector<std::string> Core::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& w : windows_) out.push_back(w.props.label);
  return out;
}

std::optional<WindowProps> Core::props(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto* w = find(label);
  if (w == nullptr) return std::nullopt;
  return w->props;
}

Result<void> Core::apply_on_main(WindowOp op, const WindowProps& props) {
  // On the main thread the backend's error goes back to the caller. From another thread success
  // means only that the operation was queued, and a later failure is logged.
  if (on_main_thread()) return backend_->apply(op, props);
  post([self = shared_from_this(), op, props] {
    if (auto r = self->backend_->apply(op, props); !r) {
      log::warn(kTarget, "shell: {} of window {} failed: {}", window_op_name(op), props.label, r.error());
    }
  });
  return {};
}

Result<Window> Core::create_window(WindowSpec spec) {
  if (spec.label.empty()) return failure("a window needs a label");
  WindowProps props;
  static_cast<WindowSpec&>(props) = std::move(spec);
  {
    std::lock_guard lock(mutex_);
    if (find(props.label) != nullptr) return failure(fmt::format("a window labelled {} already exists", props.label));
    // The entry is added before the backend is called, so a second thread asking for the same
    // label is refused meanwhile. An error returned below takes it out again and frees the label.
    windows_.push_back({props, {}});
  }
  if (auto r = apply_on_main(WindowOp::create, props); !r) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const WindowEntry& w) { return w.props.label == props.label; });
    return std::unexpected(r.error());
  }
  return window_handle(props.label);
}

Result<void> Core::change_window(std::string_view label, WindowOp op,
                                 const std::function<void(WindowProps&)>& change) {
  WindowProps after;
  {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (w == nullptr) return failure(fmt::format("window {} not found", label));
    // Runs under mutex_, so the change should touch only the props it is given and not call back
    // into the core.
    change(w->props);
    after = w->props;
    // At most one window is recorded as focused, so giving it to one clears the others.
    if (op == WindowOp::set_focus) {
      for (auto& other : windows_) {
        if (&other != w) other.props.focused = false;
      }
    }
  }
  return apply_on_main(op, after);
}

void Core::add_window_handler(std::string_view label, WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  // An unknown label is ignored, and the handler is discarded.
  if (auto* w = find(label)) w->handlers.push_back(std::move(handler));
}

void Core::dispatch_window_event(const std::string& label, const WindowEvent& event,
                                 std::vector<WindowEventHandler> handlers) {
  Window handle = window_handle(label);
  // The handlers are the caller's copy, so one may add handlers or close the window without
  // disturbing this loop.
  for (auto& h : handlers) guarded("window event handler", [&] { h(handle, event); });
}

Result<void> Core::close_window(std::string_view label) {
  if (!has_window(label)) return failure(fmt::format("window {} not found", label));
  if (on_main_thread()) {
    close_on_main(std::string(label));
  } else {
    post([self = shared_from_this(), label = std::string(label)] { self->close_on_main(label); });
  }
  return {};
}

void Core::close_on_main(const std::string& label) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (w == nullptr) return;
    handlers = w->handlers;
  }
  bool prevented = false;
  // The event points at the local flag, so a handler has to set it before it returns; afterwards
  // the pointer is dead.
  dispatch_window_event(label, WindowEvent::close_requested(&prevented), handlers);
  if (prevented) return;

  WindowProps props;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const WindowEntry& w) { return w.props.label == label; });
    if (it == windows_.end()) return;  // a handler closed it already
    props = it->props;
    // Taken from the entry again, so handlers added during the close request also hear of the
    // destruction.
    handlers = std::move(it->handlers);
    // Erased before the backend closes the window, so a nested close of the same label finds
    // nothing and ends.
    windows_.erase(it);
  }
  if (auto r = backend_->apply(WindowOp::close, props); !r) {
    log::warn(kTarget, "shell: closing window {} failed: {}", label, r.error());
  }
  dispatch_window_event(label, WindowEvent::destroyed(), std::move(handlers));
}

// Closes directly instead of posting, so it must be called on the main thread.
void Core::window_close_requested(std::string_view label) { close_on_main(std::string(label)); }

void Core::window_focus_changed(std::string_view label, bool focused) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (w == nullptr) return;
    // Only the record is updated and the handlers told; no operation goes to the backend.
    w->props.focused = focused;
    handlers = w->handlers;
  }
  dispatch_window_event(std::string(label), WindowEvent::focus_changed(focused), std::move(handlers));
}

void Core::window_painted(std::string_view label) {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (w == nullptr) return;
    handlers = w->handlers;
  }
  dispatch_window_event(std::string(label), WindowEvent::painted(), std::move(handlers));
}

// ---- commands

void Core::invoke(std::string window_label, std::string name, std::string args_json, ReplyFn reply) {
  // Made before posting, so a task destroyed without running still answers the caller through the
  // responder's destructor.
  Responder responder(std::move(reply), name);
  post([self = shared_from_this(), window_label = std::move(window_label), name = std::move(name),
        args_json = std::move(args_json), responder = std::move(responder)]() mutable {
    auto args = parse_command_args(args_json);
    if (!args) {
      responder.reject(fmt::format("invalid arguments for {}: {}", name, args.error().text()));
      return;
    }
    std::optional<std::string> window;
    // An empty label stands for a caller inside the process and becomes no window.
    if (!window_label.empty()) window = std::move(window_label);
    CommandInvocation call{std::move(name), std::move(window), std::move(*args), std::move(responder)};
    self->dispatch(call);
  });
}

void Core::invoke(CommandInvocation call) {
  post([self = shared_from_this(), call = std::move(call)]() mutable { self->dispatch(call); });
}

void Core::dispatch(CommandInvocation& call) {
  bool served = false;
  const App handle = app();
  guarded("command handler", [&] { served = handler_ && handler_(handle, call); });
  // Reached with no handler, with one that returned false and with one that threw. The reject has
  // no effect if the handler has already replied or moved the responder away.
  if (!served) call.responder.reject(fmt::format("Command {} not found", call.name));
}

// ---- run

Result<int> Core::run(RunEventHandler on_event) {
  // An exit asked for during plugin setup ends here with its code, and the loop never starts.
  if (exit_before_start_) return *exit_before_start_;
  main_thread_.store(std::this_thread::get_id());
  on_event_ = std::move(on_event);
  running_.store(true);
  backend_->run(*this);
  running_.store(false);
  // A failed setup hook returns its error ahead of finish_exit, so this path delivers no exit
  // event after a start that never reached ready.
  if (setup_error_) return failure(*setup_error_);
  finish_exit();
  return exit_code_;
}

void Core::loop_started() {
  for (const auto& spec : config_.windows) {
    // A configured window that fails is logged, and the remaining ones are still created.
    if (auto r = create_window(spec); !r) log::error(kTarget, "shell: window {}: {}", spec.label, r.error());
  }
  if (setup_) {
    App handle = app();
    Result<void> r;
    try {
      r = setup_(handle);
    } catch (const std::exception& e) {
      r = failure(e.what());
    }
    if (!r) {
      setup_error_ = r.error();
      backend_->quit();
      return;
    }
  }
  // Must be set before drain, which otherwise returns at once. Ready is delivered first, so an
  // event emitted in a plugin's setup is handled after it.
  started_.store(true);
  deliver_run_event({RunEvent::Kind::ready, 0});
  drain();
}

void Core::exit(int code) {
  if (!running_.load()) {
    exit_before_start_ = code;
    return;
  }
  // Queued behind the tasks already posted, so those run first. An exit called in the setup hook
  // therefore takes effect after ready.
  post([self = shared_from_this(), code] { self->begin_exit(code); });
}

void Core::exit_requested(int code) { begin_exit(code); }

void Core::session_ending() {
  // Both events go out before this returns, without waiting for run to end. If an exit with code 3
  // is already under way, the 0 is ignored and the exit event carries 3; finish_exit in run then
  // does nothing.
  begin_exit(0);
  finish_exit();
}

void Core::begin_exit(int code) {
  // The first code wins. The flag is set before the event goes out, so a handler that asks to exit
  // again does not start a second round.
  if (exiting_) return;
  exiting_ = true;
  exit_code_ = code;
  deliver_run_event({RunEvent::Kind::exit_requested, code});
  backend_->quit();
}

void Core::finish_exit() {
  if (exit_delivered_) return;
  exit_delivered_ = true;
  deliver_run_event({RunEvent::Kind::exit, exit_code_});
}

void Core::deliver_run_event(const RunEvent& event) {
  App handle = app();
  // Plugins hear the event in the order they were added, then the run handler. Each call is
  // guarded by itself, so one that throws does not keep it from the rest.
  for (auto& plugin : plugins_) {
    guarded(run_event_name(event.kind), [&] { plugin->on_run_event(handle, event); });
  }
  if (on_event_) guarded(run_event_name(event.kind), [&] { on_event_(handle, event); });
}

}  // namespace quorvantel::shell::detail
