#pragma once
// The recording backend with a desktop side: tray icons, window icons and native handles,
// recorded into the same journal of calls. A click on a tray menu item is handed to the loop as
// the system would hand it. Window operations listed in `refused` fail every time.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "fakes/recording_backend.hpp"
#include "shell/desktop_backend.hpp"

namespace quorvantel::fakes {

struct DesktopRecord {
  // Tray icons as the backend was given them (without handlers), their images as set since.
  std::map<std::string, shell::TrayIconSpec> trays;
  std::map<std::string, shell::Image> window_icons;
  // What native_handle answers per label; a label not here has no native window.
  std::map<std::string, void*> native_handles;
  // Set: the next tray creation fails with this text.
  std::optional<std::string> fail_tray;
  // Window operations such as "show main" that fail every time.
  std::set<std::string> refused;
  std::map<std::string, shell::DesktopBackend::TrayClicked> clicked;
};

class RecordingDesktop final : public shell::Backend, public shell::DesktopBackend {
 public:
  RecordingDesktop(std::shared_ptr<RecordingBackend::Shared> shared, std::shared_ptr<DesktopRecord> record)
      : inner_(shared), shared_(std::move(shared)), record_(std::move(record)) {}

  void run(shell::BackendHost& host) override { inner_.run(host); }
  void quit() override { inner_.quit(); }
  void wake() override { inner_.wake(); }
  shell::Result<void> apply(shell::WindowOp op, const shell::WindowProps& props) override;
  void deliver(std::string_view label, const shell::Event& event) override { inner_.deliver(label, event); }
  std::optional<shell::Monitor> primary_monitor() override { return inner_.primary_monitor(); }
  std::optional<std::vector<shell::Monitor>> monitors() override { return inner_.monitors(); }

  shell::Result<void> set_window_icon(std::string_view label, const shell::Image& image) override;
  shell::Result<void*> native_handle(std::string_view label) override;
  shell::Result<void> create_tray(const shell::TrayIconSpec& spec, TrayClicked clicked) override;
  shell::Result<void> set_tray_image(std::string_view id, const std::optional<shell::Image>& image) override;

 private:
  RecordingBackend inner_;
  std::shared_ptr<RecordingBackend::Shared> shared_;
  std::shared_ptr<DesktopRecord> record_;
};

// Hands a click on item `item_id` of tray icon `tray_id` to the loop.
void click_menu(const std::shared_ptr<RecordingBackend::Shared>& shared, const std::shared_ptr<DesktopRecord>& record,
                std::string tray_id, std::string item_id);

}  // namespace quorvantel::fakes
