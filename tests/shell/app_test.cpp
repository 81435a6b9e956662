/*
 * Drives the shell's App through a recording backend instead of real windows. AppBuilder collects
 * plugins, a setup hook and a command handler; build sets up the plugins, and run creates the
 * windows, calls the hook and then sends run events until exit. Tests read the order from two
 * logs: a journal written by callbacks and the list of calls the backend received. Some call run
 * on the test thread with exit_when_idle set, others keep the loop on a second thread and use sync
 * to wait for it before looking at results.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fakes/loop_thread.hpp"
#include "fakes/recording_backend.hpp"
#include "shell/builder.hpp"

namespace quorvantel::shell {
namespace {

using fakes::LoopThread;
using fakes::RecordingBackend;
using ::testing::ElementsAre;

// A plugin that writes what it sees into a shared journal.
class JournalPlugin final : public Plugin {
 public:
  // Holds the journal by reference, so the journal has to outlive the plugin; the fixture owns it
  // here.
  JournalPlugin(std::string name, std::vector<std::string>& journal, bool exit_at_setup = false)
      : name_(std::move(name)), journal_(journal), exit_(exit_at_setup) {}
  std::string_view name() const override { return name_; }
  Result<void> setup(App& app) override {
    journal_.push_back(name_ + " setup");
    // Asks for exit while the app is still being built, yet setup itself reports success, so build
    // does not fail.
    if (exit_) app.exit(3);
    return {};
  }
  // An entry reads as name, "run", the event kind as a number and the exit code, for example "one
  // run 1 0".
  void on_run_event(App&, const RunEvent& e) override {
    journal_.push_back(name_ + " run " + std::to_string(static_cast<int>(e.kind)) + " " + std::to_string(e.exit_code));
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool exit_;
};

// Shares the recording with the backend, so the calls can still be read after the backend has
// moved into the app.
struct ShellApp : ::testing::Test {
  std::shared_ptr<RecordingBackend::Shared> rec = fakes::make_recording();
  AppBuilder builder;
  std::vector<std::string> journal;

  App build(AppConfig config = {"com.quorvantel.test", {}}) {
    // The last folder is left empty on purpose; the folder test expects an error for it.
    builder.folders({"/data", "/log", "/tmp", ""});
    auto app = builder.build(std::move(config), std::make_unique<RecordingBackend>(rec));
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error());
    return *app;
  }
};

WindowSpec spec(std::string label, bool visible = true) {
  WindowSpec s;
  s.label = std::move(label);
  s.url = "index.html";
  s.visible = visible;
  return s;
}

TEST_F(ShellApp, StartUpOrderPluginsWindowsSetupReadyThenExit) {
  // Lets run return by itself once there is nothing left to do; otherwise the call below would
  // block.
  rec->exit_when_idle = true;
  builder.plugin(std::make_unique<JournalPlugin>("one", journal));
  builder.plugin(std::make_unique<JournalPlugin>("two", journal));
  builder.setup([&](App& app) -> Result<void> {
    journal.push_back("setup sees " + std::to_string(app.window_labels().size()) + " window");
    return {};
  });
  // Plugins are set up inside build, which is why their entries come before "built" although run
  // has not started.
  App app = build({"com.quorvantel.test", {spec("main", false)}});
  journal.push_back("built");
  auto code = app.run([&](App&, const RunEvent& e) { journal.push_back("app run " + std::to_string(static_cast<int>(e.kind))); });
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  // The setup hook already sees the window, and ready comes after it. For each event the plugins
  // are told in the order they were added, then the callback passed to run.
  EXPECT_THAT(journal, ElementsAre("one setup", "two setup", "built", "setup sees 1 window", "one run 0 0", "two run 0 0",
                                   "app run 0", "one run 1 0", "two run 1 0", "app run 1", "one run 2 0", "two run 2 0",
                                   "app run 2"));
  EXPECT_THAT(rec->calls(), ElementsAre("run", "create main", "quit"));
}

TEST_F(ShellApp, SetupErrorIsReturnedAndNoReadyFollows) {
  builder.plugin(std::make_unique<JournalPlugin>("one", journal));
  builder.setup([](App&) -> Result<void> { return failure("tray refused"); });
  App app = build();
  auto r = app.run();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "tray refused");
  // The plugin was set up during build but hears no run event, neither ready nor exit, after the
  // hook fails.
  EXPECT_THAT(journal, ElementsAre("one setup"));
}

// An exit requested in plugin setup makes run return that code at once.
TEST_F(ShellApp, PluginThatExitsDuringBuildSkipsTheWholeRun) {
  bool setup_ran = false;
  builder.plugin(std::make_unique<JournalPlugin>("single", journal, true));
  builder.setup([&](App&) -> Result<void> {
    setup_ran = true;
    return {};
  });
  App app = build({"com.quorvantel.test", {spec("main")}});
  auto r = app.run();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, 3);
  EXPECT_FALSE(setup_ran);
  EXPECT_THAT(journal, ElementsAre("single setup"));
  // Not even "run" reached the backend, so the configured main window was never created.
  EXPECT_TRUE(rec->calls().empty());
}

// State is keyed by type: a second int is refused and the first pointer stays in place, while a
// string is stored beside it.
TEST_F(ShellApp, ManagedStateKeepsTheFirstValuePerType) {
  App app = build();
  EXPECT_EQ(app.state<int>(), nullptr);
  auto first = std::make_shared<int>(1);
  EXPECT_TRUE(app.manage(first));
  EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(app.manage(std::make_shared<std::string>("x")));
  EXPECT_EQ(app.state<int>(), first);
  EXPECT_EQ(*app.state<std::string>(), "x");
}

TEST_F(ShellApp, WindowsByLabelKeepTheirPropertiesAndRefuseADuplicate) {
  App app = build();
  WindowSpec s = spec("notifications");
  s.title = "Quorvantel Notifications";
  s.inner_size = {340, 560};
  s.transparent = true;
  s.always_on_top = true;
  s.skip_taskbar = true;
  s.shadow = false;
  s.focused = false;
  s.decorations = false;
  s.resizable = false;
  // Windows can be made before the loop runs; here the calls reach the backend directly, as the
  // recorded list below shows.
  auto w = app.create_window(s);
  ASSERT_TRUE(w.has_value());
  // The label is the identity of a window, so the second request fails even though its other
  // properties differ.
  auto again = app.create_window(spec("notifications"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "a window labelled notifications already exists");

  ASSERT_TRUE(w->set_position({2026, 24}).has_value());
  ASSERT_TRUE(w->set_ignore_cursor_events(true).has_value());
  // Reads back both the values from the spec and the changes made since, position and cursor
  // handling among them.
  auto p = app.window("notifications")->props();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->title, "Quorvantel Notifications");
  EXPECT_EQ(p->inner_size, (LogicalSize{340, 560}));
  EXPECT_TRUE(p->transparent && p->always_on_top && p->skip_taskbar && p->ignore_cursor_events);
  EXPECT_FALSE(p->shadow || p->focused || p->decorations || p->resizable);
  EXPECT_EQ(p->position, (PhysicalPosition{2026, 24}));
  // There is a single create entry: the duplicate was refused before it reached the backend.
  EXPECT_THAT(rec->calls(), ElementsAre("create notifications", "set_position notifications 2026,24",
                                        "set_ignore_cursor_events notifications true"));
  EXPECT_FALSE(app.window("main").has_value());
}

TEST_F(ShellApp, ACloseRequestThatIsPreventedHidesInstead) {
  App app = build({"com.quorvantel.test", {spec("main", false), spec("other")}});
  std::vector<std::string> seen;
  LoopThread loop(app, rec);
  // Runs the closure on the loop thread and waits for it, so the handlers are in place before the
  // close request.
  loop.sync([&] {
    app.window("main")->on_window_event([&](Window& w, const WindowEvent& e) {
      seen.push_back(std::to_string(static_cast<int>(e.kind())));
      // Without prevent_close the window would be removed after the handler returns, as happens to
      // the other window, whose handler only records.
      if (e.kind() == WindowEvent::Kind::close_requested) {
        e.prevent_close();
        (void)w.hide();
      }
    });
    app.window("other")->on_window_event(
        [&](Window& w, const WindowEvent& e) { seen.push_back(w.label() + std::to_string(static_cast<int>(e.kind()))); });
    (void)app.window("main")->show();
  });
  rec->request_close("main");
  // An empty sync waits until the work queued before it is done, so the window's state can be
  // checked.
  loop.sync();
  EXPECT_TRUE(app.window("main").has_value());
  EXPECT_FALSE(app.window("main")->props()->visible);

  ASSERT_TRUE(app.window("other")->close().has_value());  // from another thread: posted
  loop.sync();
  EXPECT_FALSE(app.window("other").has_value());
  // A close from code goes through the same request as one from the system, so the handler can
  // prevent it too and main is hidden a second time.
  ASSERT_TRUE(app.window("main")->close().has_value());
  loop.sync();
  // The other window reports kind 0 for the request and then 2 once it is gone. Main reports 0
  // twice and never 2, because both requests were prevented.
  EXPECT_THAT(seen, ElementsAre("0", "other0", "other2", "0"));
  loop.stop();
  EXPECT_THAT(rec->calls(), ElementsAre("run", "create main", "create other", "show main", "hide main", "close other",
                                        "hide main", "quit"));
}

TEST_F(ShellApp, FocusChangesFromTheSystemReachHandlersAndProperties) {
  App app = build({"com.quorvantel.test", {spec("stash-search")}});
  std::vector<bool> seen;
  LoopThread loop(app, rec);
  app.window("stash-search")->on_window_event([&](Window&, const WindowEvent& e) {
    if (e.kind() == WindowEvent::Kind::focus_changed) seen.push_back(e.focused());
  });
  // Both changes are queued from this thread; their order must survive, as the last one decides
  // the focused property.
  rec->change_focus("stash-search", false);
  rec->change_focus("stash-search", true);
  loop.sync();
  EXPECT_THAT(seen, ElementsAre(false, true));
  EXPECT_TRUE(app.window("stash-search")->props()->focused);
}

TEST_F(ShellApp, EmitReachesEveryWindowAndMatchingListenersOnTheMainThread) {
  App app = build({"com.quorvantel.test", {spec("main")}});
  LoopThread loop(app, rec);
  std::vector<std::string> heard;
  // Atomic because the listener sets it on the loop thread while the test runs on another.
  std::atomic<bool> on_main{false};
  const auto id = app.listen("dock-open-search", [&](const Event& e) {
    heard.push_back(e.payload);
    on_main = app.on_main_thread();
  });
  app.listen("other", [&](const Event& e) { heard.push_back("other " + e.payload); });
  app.emit("dock-open-search", "null");
  // An event for one window reaches the backend for that window, and an unknown label is reported
  // to the caller straight away.
  ASSERT_TRUE(app.emit_to("main", "stash-changed", "[]").has_value());
  EXPECT_FALSE(app.emit_to("nowhere", "stash-changed", "[]").has_value());
  // Waits for the first event to be heard before its listener is removed; otherwise it might be
  // dropped with the listener.
  loop.sync();
  app.unlisten(id);
  app.emit("dock-open-search", "1");
  loop.sync();
  loop.stop();
  EXPECT_THAT(heard, ElementsAre("null"));
  EXPECT_TRUE(on_main);
  // The second dock-open-search still goes to the window, since removing a listener affects
  // listeners alone. That is why heard holds a single entry while three deliveries are recorded.
  EXPECT_THAT(rec->calls(), ElementsAre("run", "create main", "deliver main dock-open-search null",
                                        "deliver main stash-changed []", "deliver main dock-open-search 1", "quit"));
}

TEST_F(ShellApp, EmitFromManyThreadsNeverWaitsForTheMainThread) {
  App app = build();
  // The loop is not running: emitting must still return at once.
  std::vector<std::thread> threads;
  // Each of four threads emits 100 events, which gives the 400 expected below. If emit waited for
  // the loop, the joins would never finish.
  for (int t = 0; t < 4; ++t) threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) app.emit("e", "1");
    });
  for (auto& t : threads) t.join();
  int count = 0;
  // Registered after the events were emitted but before run, so listeners are matched at delivery
  // and not when emit is called.
  app.listen("e", [&](const Event&) { ++count; });
  rec->exit_when_idle = true;
  ASSERT_TRUE(app.run().has_value());
  EXPECT_EQ(count, 400);
}

TEST_F(ShellApp, CommandsReachTheHandlerAndAreAnsweredExactlyOnce) {
  std::vector<std::string> seen;
  // Returning true claims the command, even if no reply was sent yet; false leads to the "not
  // found" error.
  builder.invoke_handler([&](CommandInvocation& call) {
    if (call.name == "get_stash_items") {
      seen.push_back(call.window.value_or("") + " " + json::dump(call.args.value));
      call.responder.resolve("[]");
      call.responder.resolve("[1]");  // ignored
      return true;
    }
    if (call.name == "async_one") {
      // The responder is moved out of the call and used on another thread, so a reply does not
      // have to come from the handler's own thread.
      std::thread([r = std::move(call.responder)]() mutable { r.reject("later"); }).join();
      return true;
    }
    // The responder is destroyed unused, and that sends the caller an error instead of leaving it
    // waiting.
    if (call.name == "dropped") return true;  // never replies
    return false;
  });
  App app = build();
  rec->exit_when_idle = true;
  std::vector<std::string> replies;
  auto record = [&](CommandReply r) { replies.push_back(r ? "ok " + *r : "err " + r.error()); };
  app.invoke("main", "get_stash_items", R"({"x":1})", record);
  app.invoke("notifications", "Get_stash_items", "{}", record);
  app.invoke("main", "async_one", "", record);
  app.invoke("main", "dropped", "{}", record);
  // The arguments are not valid JSON, so the handler is not entered: seen gets no second entry for
  // this command.
  app.invoke("main", "get_stash_items", "{oops", record);
  ASSERT_TRUE(app.run().has_value());
  // Command names compare by case, so "Get_stash_items" does not reach this branch and is answered
  // as not found.
  EXPECT_THAT(seen, ElementsAre(R"(main {"x":1})"));
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[0], "ok []");
  EXPECT_EQ(replies[1], "err Command Get_stash_items not found");
  EXPECT_EQ(replies[2], "err later");
  EXPECT_EQ(replies[3], "err command dropped was dropped without a reply");
  EXPECT_THAT(replies[4], ::testing::StartsWith("err invalid arguments for get_stash_items"));
}

// A signal and the end of the session must pass through the same run events, 0, 1 and 2, as an
// ordinary exit.
TEST_F(ShellApp, SystemRequestsTakeTheExitPath) {
  struct Case {
    const char* name;
    void (RecordingBackend::Shared::*request)();
  };
  for (const Case c : {Case{"signal", &RecordingBackend::Shared::signal_exit},
                       Case{"session end", &RecordingBackend::Shared::end_session}}) {
    SCOPED_TRACE(c.name);
    auto shared = fakes::make_recording();
    auto app = AppBuilder().folders({}).build({"t", {}}, std::make_unique<RecordingBackend>(shared));
    ASSERT_TRUE(app.has_value());
    std::vector<int> kinds;
    std::thread loop([&] { (void)app->run([&](App&, const RunEvent& e) { kinds.push_back(static_cast<int>(e.kind)); }); });
    // The request has to arrive after the loop is up, or it would not test a running app.
    shared->wait_started();
    ((*shared).*c.request)();
    // Joining first makes it valid to read kinds, which the loop thread writes without a lock.
    loop.join();
    EXPECT_THAT(kinds, ElementsAre(0, 1, 2));
  }
}

TEST_F(ShellApp, ExitCodeComesFromExitAndWindowOpFailuresAreReported) {
  App app = build({"t", {spec("main")}});
  LoopThread loop(app, rec);
  // Makes the backend refuse operations on main, so the failure has to travel through show to the
  // caller.
  rec->fail_label = "main";
  Result<void> r;
  // Runs on the loop thread so that show returns the backend's own result; a call from another
  // thread would be posted.
  loop.sync([&] { r = app.window("main")->show(); });
  EXPECT_FALSE(r.has_value());
  EXPECT_FALSE(app.window("gone").has_value());
  // The code given at stop has to come back as the result of run.
  auto code = loop.stop(7);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 7);
}

TEST_F(ShellApp, FoldersComeFromTheBuilderAndMissingOnesAreErrors) {
  App app = build();
  EXPECT_EQ(app.log_dir().value(), "/log");
  EXPECT_EQ(app.app_data_dir().value(), "/data");
  // The fixture passes an empty path for this folder, and the app reports it as missing instead of
  // returning the empty path.
  EXPECT_FALSE(app.runtime_dir().has_value());
  EXPECT_EQ(app.identifier(), "com.quorvantel.test");
}

}  // namespace
}  // namespace quorvantel::shell
