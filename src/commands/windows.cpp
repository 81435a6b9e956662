#include "commands/windows.hpp"

#include <algorithm>

#include "app_context.hpp"
#include "commands/notify.hpp"
#include "json/codec.hpp"

namespace quorvantel::commands {

shell::Result<void> open_stash_search(const shell::App& app) {
  if (auto window = app.window("stash-search")) {
    if (auto shown = window->show(); !shown) return shown;
    return window->set_focus();
  }
  auto created = app.create_window(window_config("stash-search"));
  if (!created) return shell::failure(created.error());
  return {};
}

bool is_preview_item_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The window outlives its closes: a close request only hides it.
shell::Result<void> open_quick_preview(const shell::App& app, std::string_view item_id) {
  if (!is_preview_item_id(item_id)) return shell::failure("invalid item id");
  if (auto window = app.window("quick-preview")) {
    app.emit(events::kQuickPreviewShow, json::to_json(std::string(item_id)));
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
    return {};
  }
  shell::WindowSpec spec = window_config("quick-preview");
  spec.url += item_id;
  auto created = app.create_window(std::move(spec));
  if (!created) return shell::failure("quick-preview window build: " + created.error());
  created->on_window_event([](shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
    event.prevent_close();
    (void)window.hide();
  });
  return {};
}

void open_stash_search_body(Call& call) {
  if (auto opened = open_stash_search(call.app); !opened) return call.fail(opened.error());
  call.reply_null();
}

void open_quick_preview_body(Call& call) {
  if (auto opened = open_quick_preview(call.app, call.arg<std::string>(0)); !opened) return call.fail(opened.error());
  call.reply_null();
}

}  // namespace quorvantel::commands
