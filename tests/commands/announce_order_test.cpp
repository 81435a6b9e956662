// Every change of the list reaches the pages before the dock hears of it: a dock whose
// messages arrive on the main thread (as a dock driven by the main loop receives them) finds
// "stash-changed" already delivered when its refresh comes, so the two never show different
// lists for long. Selection changes tell the pages only. Changes of a long list in quick
// succession are told together, later: those tests wait for what they expect to arrive.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "commands/command_fixture.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

namespace dock = modules::native_dock;
using ::testing::ElementsAreArray;

// How many list events and dock messages the main thread has seen.
struct Arrivals {
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t count = 0;
  void one_more() {
    std::lock_guard lock(mutex);
    ++count;
    cv.notify_all();
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return count >= n; });
  }
};

// Hands each message to the main thread and records it there, among the deliveries.
class MainThreadDock final : public dock::DockPort {
 public:
  MainThreadDock(shell::App app, std::shared_ptr<fakes::RecordingBackend::Shared> rec, std::shared_ptr<Arrivals> seen)
      : app_(std::move(app)), rec_(std::move(rec)), seen_(std::move(seen)) {}
  void post(std::uint32_t message, std::uint64_t, std::int64_t) override {
    app_.run_on_main([rec = rec_, seen = seen_, message] {
      rec->record("dock " + std::to_string(message));
      seen->one_more();
    });
  }

 private:
  shell::App app_;
  std::shared_ptr<fakes::RecordingBackend::Shared> rec_;
  std::shared_ptr<Arrivals> seen_;
};

class AnnounceOrder : public testing::Commands {
 protected:
  AnnounceOrder() : Commands(/*with_dock=*/false) {
    dock::NativeDockHandle handle;
    handle.hwnd = 1;
    handle.port = std::make_shared<MainThreadDock>(*app, rec, arrivals);
    {
      std::lock_guard lock(state->dock.mutex);
      state->dock.value = std::move(handle);
    }
    // Core listeners hear an event after the pages were handed it.
    app->listen("stash-changed", [seen = arrivals](const shell::Event&) { seen->one_more(); });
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
  std::size_t arrivals_count() {
    std::lock_guard lock(arrivals->mutex);
    return arrivals->count;
  }
  void clear_seen() {
    clear_records();
    std::lock_guard lock(arrivals->mutex);
    arrivals->count = 0;
  }

  std::shared_ptr<Arrivals> arrivals = std::make_shared<Arrivals>();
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

// A burst of additions to a long list: the pages end with the whole list, and every refresh of
// the dock comes after the pages heard of the list it shows.
TEST_F(AnnounceOrder, ABurstEndsWithTheWholeListAndTheDockAfterThePages) {
  constexpr std::size_t kLong = 300, kAdditions = 30;
  for (std::size_t i = 0; i < kLong; ++i) ASSERT_TRUE(state->stash->add_text("x"));
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t longest = 0;
  const auto listener = app->listen("stash-changed", [&](const shell::Event& e) {
    const auto list = json::Value::parse(e.payload);
    std::lock_guard lock(mutex);
    longest = std::max(longest, list.size());
    cv.notify_all();
  });
  clear_seen();
  for (std::size_t i = 0; i < kAdditions; ++i) {
    EXPECT_THAT(call("add_text_to_stash", R"({"content":"t"})"), ::testing::StartsWith("ok "));
  }
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return longest == kLong + kAdditions; });
  }
  const std::string refresh = "dock " + std::to_string(dock::WM_DOCK_REFRESH);
  std::vector<std::string> got;
  for (;;) {
    const auto count = arrivals_count();
    got = seen();
    if (!got.empty() && got.back() == refresh) break;
    arrivals->wait_for(count + 1);
  }
  // Told in turns, each list event followed by its refresh.
  ASSERT_EQ(got.size() % 2, 0u);
  for (std::size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i], "stash-changed");
    EXPECT_EQ(got[i + 1], refresh);
  }
  app->unlisten(listener);
  loop->sync();
}

}  // namespace
}  // namespace quorvantel::commands
