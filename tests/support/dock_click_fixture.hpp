#pragma once
// The dock's click and item-action code over a running app on the recording shell, a real
// stash over temporary folders, the fake window with the real frame presenter, recording
// shell actions, the command layer's desktop services and a confirmation dialog the test
// answers.

#include <chrono>
#include <thread>

#include "commands/dock_desktop.hpp"
#include "fakes/fake_dock_window.hpp"
#include "fakes/recording_shell_actions.hpp"
#include "json/value.hpp"
#include "modules/native_dock/clicks.hpp"
#include "modules/native_dock/confirm_dialog.hpp"
#include "modules/native_dock/present.hpp"
#include "support/dock_scene.hpp"
#include "support/eventually.hpp"
#include "support/job_fixture.hpp"

namespace quorvantel::testing {

// Answers every question with `ok` and keeps the texts.
class AnsweringDialog final : public nd::ConfirmDialog {
 public:
  void ask(std::string text, std::function<void(bool ok)> answer) override {
    asked.push_back(std::move(text));
    answer(ok);
  }
  bool ok = true;
  std::vector<std::string> asked;
};

class DockClickFixture : public JobFixture {
 protected:
  DockClickFixture() {
    // Staged items carry the real time, so a source file is not newer than its stashing.
    now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count()) +
          5;
    app->manage(commands::make_dock_desktop());
    s.app = *app;
    s.stash = stash;
    s.preferences = state->preferences;
    s.pending_ingest_jobs = std::make_shared<std::atomic<std::uint32_t>>(0);
    s.show_request = std::make_shared<nd::NativeDockHandle::ShowSlot>();
    s.thumbnails = std::make_shared<nd::render::NoThumbnails>();
    s.palette = test_palette(false);
    s.font = dejavu_sans();
    s.confirm_dialog = dialog;
    s.animation.jump_to_shown();
    win.port.show_no_activate();
    dock.self.emplace();
    dock.self->hwnd = 42;
    dock.self->pending_ingest_jobs = s.pending_ingest_jobs;
  }

  void set_prefs(const std::function<void(preferences::Preferences&)>& edit) {
    auto p = *s.preferences->get();
    edit(p);
    s.preferences->replace(p);
  }

  // A frame with the pointer over row `row` (none: away from the tiles).
  void frame_hovering(std::optional<std::size_t> row) {
    s.hovered_row = row;
    nd::present_dock_frame(win, s);
  }
  void open_item_menu(std::size_t row) {
    s.open_menu = nd::OpenMenu::item(row);
    nd::present_dock_frame(win, s);
  }
  void open_dock_menu() {
    s.open_menu = nd::OpenMenu::dock();
    nd::present_dock_frame(win, s);
  }
  std::vector<std::string> entry_labels() const { return nd::menu_labels(s.menu_entries); }
  // Clicks the middle of the drawn entry with that label.
  void click_entry(std::string_view label) {
    for (std::size_t i = 0; i < s.menu_entries.size(); ++i)
      if (s.menu_entries[i].label == label) {
        const auto& r = s.menu_rects.at(i);
        nd::handle_dock_click(dock, r.x + r.w / 2, r.y + r.h / 2);
        return;
      }
    ADD_FAILURE() << "no entry " << label;
  }
  void click_row_middle(std::size_t row) {
    const auto& r = s.row_rects.at(row);
    nd::handle_dock_click(dock, r.x + r.w / 2, r.y + r.h / 2);
  }

  // The toasts so far as "kind|title|message".
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const auto& p : payloads("dock-notify")) {
      const auto v = json::parse(p);
      out.push_back(v->at("kind").get<std::string>() + "|" + v->at("title").get<std::string>() + "|" +
                    (v->at("message").is_null() ? std::string("-") : v->at("message").get<std::string>()));
    }
    return out;
  }
  std::vector<std::string> emitted_names() const {
    std::vector<std::string> out;
    for (const auto& e : emitted) out.push_back(e.first);
    return out;
  }
  std::vector<std::string> names_of_items() const {
    std::vector<std::string> out;
    for (const auto& i : *manager.snapshot()) out.push_back(i.name);
    return out;
  }

  fakes::RecordingShellActions shell;
  std::shared_ptr<AnsweringDialog> dialog = std::make_shared<AnsweringDialog>();
  fakes::FakeDockWindow win;
  nd::DockState s;
  std::vector<std::pair<std::string, std::string>> emitted;
  nd::DockContext dock{win,
                       s,
                       nd::DockHooks{.present = [this] { nd::present_dock_frame(win, s); },
                                     .rebuild_palette = {},
                                     .reposition_sentinel = {},
                                     .emit =
                                         [this](std::string_view e, std::string j) {
                                           emitted.emplace_back(e, j);
                                           app->emit(e, std::move(j));
                                         }},
                       std::make_shared<std::atomic<bool>>(true),
                       std::nullopt,
                       nullptr,
                       {},
                       false};
};

}  // namespace quorvantel::testing
