/*
 * Construction installs this object as the shell actions, and destruction reinstalls what was
 * there before. The action methods turn their argument into text and pass it to record(), which
 * keeps the line and picks the answer under one mutex.
 */
#pragma once
// Shell actions for tests: each call is recorded as "open_path {path}", "open_url {url}",
// "reveal {path}", "clipboard {text}" or "recycle {path}"; a verb listed in `failures` answers
// that text instead. Installed for the test's lifetime.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/names.hpp"
#include "platform/shell_actions.hpp"

namespace quorvantel::fakes {

class RecordingShellActions final : public platform::ShellActions {
 public:
  RecordingShellActions() : previous_(platform::testing::install_shell_actions(this)) {}
  // Nested instances must be destroyed in reverse order, or an outer one's pointer could be
  // reinstalled after its end.
  ~RecordingShellActions() override { platform::testing::install_shell_actions(previous_); }
  RecordingShellActions(const RecordingShellActions&) = delete;
  RecordingShellActions& operator=(const RecordingShellActions&) = delete;

  platform::ShellResult open_path(const std::filesystem::path& path) override {
    return record("open_path", platform::path_to_display(path));
  }
  platform::ShellResult open_url(std::string_view url) override { return record("open_url", std::string(url)); }
  platform::ShellResult reveal(const std::filesystem::path& path) override {
    return record("reveal", platform::path_to_display(path));
  }
  platform::ShellResult set_clipboard_text(std::string_view text) override {
    return record("clipboard", std::string(text));
  }
  platform::ShellResult recycle(const std::filesystem::path& path) override {
    return record("recycle", platform::path_to_display(path));
  }

  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The verb must equal the recorded word, such as "clipboard". The failure lasts for this
  // object's lifetime, and clear() does not remove it.
  void fail(const std::string& verb, std::string text) {
    std::lock_guard lock(mutex_);
    failures_[verb] = std::move(text);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  platform::ShellResult record(const std::string& verb, std::string what) {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check: after fail("recycle", "denied"), recycling a.txt still
    // adds "recycle a.txt" and then answers "denied".
    calls_.push_back(verb + " " + what);
    if (auto f = failures_.find(verb); f != failures_.end()) return std::unexpected(f->second);
    return {};
  }

  platform::ShellActions* previous_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, std::string> failures_;
};

}  // namespace quorvantel::fakes
