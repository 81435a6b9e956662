#pragma once
// The drag-out facility: a page starts an operating-system drag of files from its own window
// (the stash search drags a staged file out). Only what the app's check lets through is
// dragged, and only as a copy: a target that moved a staged file would take it from under an
// item the stash still lists. Set up, it is the app's managed `FileDragOut`, which the page
// bridge calls.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace quorvantel::shell::plugins {

class FileDragOut {
 public:
  virtual ~FileDragOut() = default;
  // Main thread. `done` runs once on the main thread: null when the drag has ended (whatever
  // the target did), or the error when it could not start.
  virtual void start(const std::string& window_label, const std::vector<std::string>& paths, ReplyFn done) = 0;
};

class DragOut final : public Plugin {
 public:
  // The files a page may drag, as the app decides (for example: staged stash files only);
  // an error refuses the whole drag with that text.
  using Vet = std::function<Result<std::vector<std::filesystem::path>>(const App&, const std::vector<std::string>&)>;

  explicit DragOut(Vet vet) : vet_(std::move(vet)) {}
  std::string_view name() const override { return "drag-out"; }
  Result<void> setup(App& app) override;

 private:
  Vet vet_;
};

}  // namespace quorvantel::shell::plugins
