// Every change of the list reaches the pages before the dock hears of it: a dock whose
// messages arrive on the main thread (as a dock driven by the main loop receives them) finds
// "stash-changed" already delivered when its refresh comes, so the two never show different
// lists for long. Selection changes tell the pages only.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

namespace dock = modules::native_dock;
using ::testing::ElementsAreArray;

// Hands each message to the main thread and records it there, among the deliveries.
class MainThreadDock final : public dock::DockPort {
 public:
  MainThreadDock(shell::App app, std::shared_ptr<fakes::RecordingBackend::Shared> rec)
      : app_(std::move(app)), rec_(std::move(rec)) {}
  void post(std::uint32_t message, std::uint64_t, std::int64_t) override {
    app_.run_on_main([rec = rec_, message] { rec->record("dock " + std::to_string(message)); });
  }

 private:
  shell::App app_;
  std::shared_ptr<fakes::RecordingBackend::Shared> rec_;
};

class AnnounceOrder : public testing::Commands {
 protected:
  AnnounceOrder() : Commands(/*with_dock=*/false) {
    dock::NativeDockHandle handle;
    handle.hwnd = 1;
    handle.port = std::make_shared<MainThreadDock>(*app, rec);
    std::lock_guard lock(state->dock.mutex);
    state->dock.value = std::move(handle);
  }

  // The list events to `main` and the dock's messages, in the order the main thread saw them.
  std::vector<std::string> seen() {
    loop->sync();
    std::vector<std::string> out;
    for (const auto& line : rec->calls()) {
      if (line.starts_with("deliver main stash-changed ")) out.push_back("stash-changed");
      if (line.starts_with("dock ")) out.push_back(line);
    }
    return out;
  }
};

TEST_F(AnnounceOrder, PagesHearOfEachChangeBeforeTheDock) {
  const std::string refresh = "dock " + std::to_string(dock::WM_DOCK_REFRESH);
  const auto file = dir.path() / "in.txt";
  std::ofstream(file) << "x";
  std::string file_arg;
  json::append_string(file_arg, platform::path_to_utf8(file));
  const auto add = [&](std::string_view text) { return state->stash->add_text(text).value().id; };

  struct Case {
    std::string name;
    std::function<std::string()> args;  // made just before the call, from the list as it is then
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"remove_stash_item", [&] { return R"({"id":")" + add("a") + R"("})"; }, {"stash-changed", refresh}},
      {"undo_remove", [] { return "{}"; }, {"stash-changed", refresh}},
      {"reorder_stash_item", [&] { return R"({"id":")" + add("b") + R"(","delta":1})"; }, {"stash-changed", refresh}},
      {"release_stash_item", [&] { return R"({"id":")" + add("c") + R"("})"; }, {"stash-changed", refresh}},
      {"clear_stash", [] { return "{}"; }, {"stash-changed", refresh}},
      {"add_stash_item", [&] { return R"({"path":)" + file_arg + "}"; }, {"stash-changed", refresh}},
      {"add_text_to_stash", [] { return R"({"content":"t"})"; }, {"stash-changed", refresh}},
      {"toggle_stash_selection", [&] { return R"({"id":")" + add("d") + R"("})"; }, {"stash-changed"}},
      {"select_all_stash", [] { return R"({"selected":true})"; }, {"stash-changed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = c.args();
    clear_records();
    EXPECT_THAT(call(c.name, args), ::testing::StartsWith("ok "));
    EXPECT_THAT(seen(), ElementsAreArray(c.want));
  }
}

}  // namespace
}  // namespace quorvantel::commands
