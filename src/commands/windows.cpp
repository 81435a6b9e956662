/*
 * Opens two windows found by their labels: an open shows the window that exists and creates one
 * only when the lookup finds none. They differ in what a close does: the preview refuses it and
 * hides, while a search window made ahead is destroyed and replaced by a new hidden one. Making
 * them ahead is optional, as both open functions work without it.
 */
#include "commands/windows.hpp"

#include <algorithm>

#include "app_context.hpp"
#include "commands/notify.hpp"
#include "json/codec.hpp"
#include "log/log.hpp"

namespace quorvantel::commands {

namespace {
constexpr std::string_view kPreviewLabel = "quick-preview";
constexpr std::string_view kSearchLabel = "stash-search";
}  // namespace

shell::Result<void> open_stash_search(const shell::App& app) {
  if (auto window = app.window(kSearchLabel)) {
    if (auto shown = window->show(); !shown) return shown;
    return window->set_focus();
  }
  auto created = app.create_window(window_config(kSearchLabel));
  if (!created) return shell::failure(created.error());
  return {};
}

// The id is appended to the window's URL without escaping, so this set leaves out "/", "?", "#",
// "%" and spaces, which could change the URL's meaning. The empty id of a preview made ahead goes
// straight to build_preview and does not pass through here.
bool is_preview_item_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

namespace {

// The window outlives its closes: a close request only hides it.
shell::Result<shell::Window> build_preview(const shell::App& app, std::string_view item_id, bool visible) {
  shell::WindowSpec preview = window_config(kPreviewLabel);
  preview.url += item_id;
  preview.visible = visible;
  preview.draw_ahead = !visible;
  auto created = app.create_window(std::move(preview));
  if (!created) return std::unexpected(created.error());
  created->on_window_event([](shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::close_requested) return;
    // Without this the close would go on to destroy the window, and the next open would have to
    // build it again.
    event.prevent_close();
    (void)window.hide();
  });
  return created;
}

}  // namespace

// The id is checked before the paths part, since one sends it as an event and the other puts it in
// the URL. For a window that exists, failures to unminimize, show or focus are ignored and the
// call still succeeds.
shell::Result<void> open_quick_preview(const shell::App& app, std::string_view item_id) {
  if (!is_preview_item_id(item_id)) return shell::failure("invalid item id");
  if (auto window = app.window(kPreviewLabel)) {
    // Held: the page made ahead may still be starting, and gets it once it listens.
    app.emit_held(events::kQuickPreviewShow, json::to_json(std::string(item_id)));
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
    return {};
  }
  if (auto created = build_preview(app, item_id, true); !created)
    return shell::failure("quick-preview window build: " + created.error());
  return {};
}

namespace {

// A close ends the search page (the next open shows a fresh one), so a fresh one is made
// at once, hidden, and the next open only shows it.
void make_search_ahead(const shell::App& app) {
  // After a close, an open may already have made the window again by the time this runs.
  if (app.window(kSearchLabel)) return;
  shell::WindowSpec search = window_config(kSearchLabel);
  search.visible = false;
  search.draw_ahead = true;
  auto made = app.create_window(std::move(search));
  if (!made) {
    log::warn(kCommandsTarget, "windows: the search window was not made ahead: {}", made.error());
    return;
  }
  // The handler holds the app weakly so that it does not keep it alive. The replacement is made
  // through run_on_main, and the app is locked again there because it may be gone by then.
  made->on_window_event([weak = app.downgrade()](shell::Window&, const shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::destroyed) return;
    if (auto app = weak.lock()) app->run_on_main([weak] {
        if (auto later = weak.lock()) make_search_ahead(*later);
      });
  });
}

}  // namespace

void make_stash_windows_ahead(const shell::App& app) {
  make_search_ahead(app);
  // With no item: the first open names one.
  if (!app.window(kPreviewLabel)) {
    // A failure is only logged, because the first open creates the missing window.
    if (auto made = build_preview(app, "", false); !made)
      log::warn(kCommandsTarget, "windows: the preview window was not made ahead: {}", made.error());
  }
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
