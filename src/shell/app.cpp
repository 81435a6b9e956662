/*
 * Forwards the application handle's calls to the shared Core, which holds the state and does the
 * work, so copies of App behave as one. What is added here is small: text views become owned
 * strings before they are handed over, folder lookups turn an empty path into an error, and a
 * window label is checked before a handle is made.
 */
#include "shell/app.hpp"

#include <fmt/format.h>

#include "shell/core.hpp"

namespace quorvantel::shell {
namespace {

// An empty path is how the core's folder set says a folder is unresolved. Only that is tested; a
// path that comes back may still not exist on disk.
Result<std::filesystem::path> resolved(const std::filesystem::path& p, std::string_view which) {
  if (p.empty()) return failure(fmt::format("the {} folder could not be resolved", which));
  return p;
}

}  // namespace

void App::run_on_main(std::move_only_function<void()> fn) const { core_->post(std::move(fn)); }
bool App::on_main_thread() const { return core_->on_main_thread(); }

void App::emit(std::string_view event, std::string payload_json) const {
  core_->emit(Event{std::string(event), std::move(payload_json)});
}

void App::emit_held(std::string_view event, std::string payload_json) const {
  // The flag marks the event as held: PageSession::deliver then stores the payload for a page that
  // is not listening, replacing an earlier one of the same name.
  core_->emit(Event{std::string(event), std::move(payload_json), true});
}

Result<void> App::emit_to(std::string_view label, std::string_view event, std::string payload_json) const {
  return core_->emit_to(label, Event{std::string(event), std::move(payload_json)});
}

ListenerId App::listen(std::string event, EventHandler handler) const {
  return core_->listen(std::move(event), std::move(handler));
}
void App::unlisten(ListenerId id) const { core_->unlisten(id); }

// The type index is the only record of the value's type once the pointer is erased. The templates
// in the header must use the same T to store and fetch, since the cast back is unchecked; a value
// managed as a derived type is not found under its base.
bool App::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  return core_->manage(type, std::move(value));
}
std::shared_ptr<void> App::state_erased(std::type_index type) const { return core_->state(type); }

std::optional<Window> App::window(std::string_view label) const {
  // Tells of the moment of the call only: the window can be gone by the time the handle is used.
  if (!core_->has_window(label)) return std::nullopt;
  return core_->window_handle(std::string(label));
}
std::vector<std::string> App::window_labels() const { return core_->window_labels(); }
Result<Window> App::create_window(WindowSpec spec) const { return core_->create_window(std::move(spec)); }
std::optional<Monitor> App::primary_monitor() const { return core_->primary_monitor(); }
std::optional<std::vector<Monitor>> App::monitors() const { return core_->monitors(); }

void App::exit(int code) const { core_->exit(code); }

const std::string& App::identifier() const { return core_->identifier(); }
Result<std::filesystem::path> App::app_data_dir() const { return resolved(core_->folders().app_data, "application data"); }
Result<std::filesystem::path> App::log_dir() const { return resolved(core_->folders().log, "log"); }
Result<std::filesystem::path> App::temp_dir() const { return resolved(core_->folders().temp, "temporary"); }
Result<std::filesystem::path> App::runtime_dir() const { return resolved(core_->folders().runtime, "runtime"); }

void App::invoke(std::string window_label, std::string name, std::string args_json, ReplyFn reply) const {
  core_->invoke(std::move(window_label), std::move(name), std::move(args_json), std::move(reply));
}

void App::invoke(CommandInvocation call) const { core_->invoke(std::move(call)); }

Result<int> App::run(RunEventHandler on_event) const { return core_->run(std::move(on_event)); }

WeakApp App::downgrade() const { return WeakApp(core_); }

}  // namespace quorvantel::shell
