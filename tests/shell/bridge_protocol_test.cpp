// The page bridge's messages and the shell's side of a page, over the recording backend.
#include <gmock/gmock.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "fakes/loop_thread.hpp"
#include "fakes/recording_backend.hpp"
#include "json/value.hpp"
#include "shell/assets.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/builder.hpp"

namespace quorvantel::shell {
namespace {

using ::testing::HasSubstr;

constexpr std::string_view kOrigin = "quorvantel://localhost";
constexpr std::string_view kPage = "quorvantel://localhost/index.html";

// Text that does not parse is recorded as a failure and yields a default value, so the calling
// test can run on to its other checks.
json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

TEST(BridgeProtocol, ReadsEachKind) {
  struct Case {
    std::string text;
    PageMessage::Kind kind;
    std::string name;
    std::string json;
  };
  // The name field holds the command, the event or the window operation, depending on the kind.
  // Arguments and payloads come back as compact text with sorted keys, so b before a turns into a
  // before b; absent args become {} and an absent payload becomes null.
  const Case cases[] = {
      {R"({"kind":"invoke","id":1,"name":"get_app_info","args":{"b":1,"a":[true]}})", PageMessage::Kind::invoke,
       "get_app_info", R"({"a":[true],"b":1})"},
      {R"({"kind":"invoke","id":2,"name":"x"})", PageMessage::Kind::invoke, "x", "{}"},
      {R"({"kind":"emit","id":3,"event":"dock-notify","payload":{"kind":"info"}})", PageMessage::Kind::emit,
       "dock-notify", R"({"kind":"info"})"},
      {R"({"kind":"emit","id":3,"event":"e"})", PageMessage::Kind::emit, "e", "null"},
      {R"({"kind":"listen","id":4,"event":"stash-changed"})", PageMessage::Kind::listen, "stash-changed", ""},
      {R"({"kind":"unlisten","id":5,"event":"stash-changed"})", PageMessage::Kind::unlisten, "stash-changed", ""},
      {R"({"kind":"window","id":6,"op":"show"})", PageMessage::Kind::window, "show", ""},
      {R"({"kind":"startDrag","id":7,"paths":["/a","/b"]})", PageMessage::Kind::start_drag, "", ""},
      {R"({"kind":"painted","id":8})", PageMessage::Kind::painted, "", ""},
      {R"({"kind":"settled","id":9,"round":3})", PageMessage::Kind::settled, "", ""},
  };
  for (const auto& c : cases) {
    auto read = read_page_message(c.text);
    // A failed read must end the test here, because the lines below dereference the message.
    ASSERT_TRUE(read.message) << c.text << ": " << read.error;
    EXPECT_EQ(read.message->kind, c.kind) << c.text;
    EXPECT_EQ(read.message->name, c.name) << c.text;
    EXPECT_EQ(read.message->json, c.json) << c.text;
  }
  EXPECT_EQ(read_page_message(R"({"kind":"window","id":6,"op":"setIgnoreCursorEvents","value":true})").message->flag,
            true);
  EXPECT_THAT(read_page_message(R"({"kind":"startDrag","id":7,"paths":["/a","/b"]})").message->paths,
              ::testing::ElementsAre("/a", "/b"));
  // This is the largest unsigned 64-bit value; a round read through a double would lose its last
  // digits.
  EXPECT_EQ(read_page_message(R"({"kind":"settled","id":9,"round":18446744073709551615})").message->round,
            18446744073709551615u);
}

TEST(BridgeProtocol, RefusesMalformedMessagesAndKeepsTheIdWhenThereIsOne) {
  struct Case {
    std::string text;
    bool has_id;
  };
  // The first six have no id that could be answered: not JSON, not an object, or an id that is
  // missing, negative, text or fractional. The others are wrong elsewhere, so their id survives
  // and the page can be told which of its calls failed.
  const Case cases[] = {
      {"{not json", false},
      {"[1,2]", false},
      {R"({"kind":"invoke","name":"x"})", false},
      {R"({"kind":"invoke","id":-1,"name":"x"})", false},
      {R"({"kind":"invoke","id":"1","name":"x"})", false},
      {R"({"kind":"invoke","id":1.5,"name":"x"})", false},
      {R"({"kind":"launch","id":1})", true},
      {R"({"id":1})", true},
      {R"({"kind":"invoke","id":1})", true},
      {R"({"kind":"invoke","id":1,"name":"x","args":[1]})", true},
      {R"({"kind":"emit","id":1})", true},
      {R"({"kind":"window","id":1})", true},
      {R"({"kind":"startDrag","id":1,"paths":[1]})", true},
      {R"({"kind":"settled","id":1})", true},
      {R"({"kind":"settled","id":1,"round":-2})", true},
      {R"({"kind":"settled","id":1,"round":"2"})", true},
  };
  for (const auto& c : cases) {
    auto read = read_page_message(c.text);
    EXPECT_FALSE(read.message) << c.text;
    EXPECT_FALSE(read.error.empty()) << c.text;
    EXPECT_EQ(read.id.has_value(), c.has_id) << c.text;
  }
}

TEST(BridgeProtocol, MessagesToPagesAreJsonDataWhateverTheyCarry) {
  // Quotes, backslashes, a closing script tag, U+2028 and U+2029, ill-formed UTF-8, NUL.
  const std::string hostile = std::string("\"'\\</script><script>alert(1)</script>\xE2\x80\xA8\xE2\x80\xA9") +
                              "\xFF\xC0\x80" + std::string(1, '\0') + "end";
  // Each ill-formed byte is replaced on its own: FF, C0 and 80 give three U+FFFD, each written EF
  // BF BD. Everything else, the NUL included, must come back unchanged after parsing.
  const std::string expected = std::string("\"'\\</script><script>alert(1)</script>\xE2\x80\xA8\xE2\x80\xA9") +
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" + std::string(1, '\0') + "end";
  auto error = parsed(reply_message(9, std::unexpected(hostile)));
  EXPECT_EQ(error["kind"], "reply");
  EXPECT_EQ(error["id"], 9);
  EXPECT_EQ(error["ok"], false);
  EXPECT_EQ(error["error"].get<std::string>(), expected);

  std::string payload = "{\"text\":";
  payload += "\"\\\"\\\\<\\/script>\\u2028\"}";
  auto event = parsed(event_message("stash-changed", payload));
  EXPECT_EQ(event["kind"], "event");
  EXPECT_EQ(event["payload"]["text"].get<std::string>(), "\"\\</script>\xE2\x80\xA8");

  auto ok = parsed(reply_message(1, CommandReply(R"({"version":"0.3.1"})")));
  EXPECT_EQ(ok["value"]["version"], "0.3.1");
  // Text that is not JSON never reaches a page as such.
  EXPECT_EQ(parsed(reply_message(1, CommandReply("alert(1)")))["value"], nullptr);
  // The text begins with a valid number, but the whole of it has to parse, so the payload becomes
  // null and not 1.
  EXPECT_EQ(parsed(event_message("e", "1;alert(1)"))["payload"], nullptr);
  EXPECT_EQ(focus_message(true), R"({"kind":"focus","focused":true})");
}

// The script is called with its start-up record: the label as JSON text, the threshold never
// below 0.
TEST(BridgeProtocol, TheBridgeIsCalledWithItsStartUpRecord) {
  struct Case {
    std::string_view label;
    DragThreshold threshold;
    std::string_view record;
  };
  // A quote in a label must stay escaped or it would end the string early. Each side of the
  // threshold is clamped by itself: -3 becomes 0 while the 2 beside it is kept.
  const Case cases[] = {
      {"main", {8, 8}, R"(({"label":"main","dragThreshold":[8,8]});)"},
      {"a\"b", {4, 6}, R"(({"label":"a\"b","dragThreshold":[4,6]});)"},
      {"stash-search", {-3, 2}, R"(({"label":"stash-search","dragThreshold":[0,2]});)"},
  };
  for (const auto& c : cases) {
    const std::string source = bridge_source(c.label, c.threshold);
    EXPECT_TRUE(source.starts_with(bridge_script())) << c.label;
    // The record follows the script with nothing in between, so the script's last expression is
    // what gets called with it.
    EXPECT_EQ(source.substr(bridge_script().size()), c.record);
  }
}

TEST(BridgeProtocol, TwoMegabyteMessagesPassWhole) {
  std::string args = R"({"items":[)";
  // Each item is 399 characters plus the digits of its number. With the commas and the wrapping
  // that makes 2,018,901 characters, just over the limit asserted below.
  for (int i = 0; i < 5000; ++i) {
    if (i > 0) args += ',';
    args += R"({"id":")" + std::to_string(i) + R"(","name":")" + std::string(380, 'x') + R"("})";
  }
  args += "]}";
  ASSERT_GT(args.size(), 2'000'000u);
  auto read = read_page_message(R"({"kind":"invoke","id":1,"name":"x","args":)" + args + "}");
  ASSERT_TRUE(read.message);
  // The sizes can be equal only because the arguments are built compact and with keys already in
  // sorted order, id before name; reading them writes them out again in that form.
  EXPECT_EQ(read.message->json.size(), args.size());
  EXPECT_EQ(parsed(event_message("e", args))["payload"]["items"].size(), 5000u);
}

TEST(BridgeProtocol, SchemesForLogLines) {
  // The scheme is whatever stands before the first colon, in lower case. No colon, nothing before
  // it, or a character that a scheme can't contain, such as the space in the last case, gives
  // unknown.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://example.com/a?b", "https"}, {"HTTP://X/", "http"},        {"file:///C:/x", "file"},
      {"about:blank", "about"},            {"view-source:x", "view-source"}, {"no scheme here", "unknown"},
      {":x", "unknown"},                   {"", "unknown"},             {"ja va:x", "unknown"},
  };
  for (const auto& [url, scheme] : cases) EXPECT_EQ(url_scheme(url), scheme) << url;
}

TEST(BridgeProtocol, ReloadsAreLimitedToThreeInAnyMinute) {
  ReloadBudget budget;
  // Times are passed in, so the test never waits. Starting an hour after the clock's epoch leaves
  // a zero time point far outside the minute.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  using std::chrono::seconds;
  EXPECT_TRUE(budget.take(t0));
  EXPECT_TRUE(budget.take(t0 + seconds(10)));
  EXPECT_TRUE(budget.take(t0 + seconds(20)));
  EXPECT_FALSE(budget.take(t0 + seconds(30)));
  EXPECT_FALSE(budget.take(t0 + seconds(60)));  // the first is a minute old, not more
  // At 61 seconds the first reload has dropped out and those at 10 and 20 remain, so one more
  // fits. The refusals at 30 and 60 can't have been counted, or the budget would still be full.
  EXPECT_TRUE(budget.take(t0 + seconds(61)));
  // The reloads at 10, 20 and 61 seconds all lie within the last minute, so the budget is full
  // again.
  EXPECT_FALSE(budget.take(t0 + seconds(62)));
}

TEST(BridgeProtocol, OriginRule) {
  struct Case {
    std::string_view url;
    std::string_view origin;
    bool ok;
  };
  // Starting with the origin is not enough: it must be followed by a slash or by the end of the
  // URL. A dot, a port or an @ after it makes another host or origin, and with the @ the expected
  // name is merely user information. An empty origin matches nothing.
  const Case cases[] = {
      {"quorvantel://localhost/x", kOrigin, true},
      {"quorvantel://localhost/index.html#search", kOrigin, true},
      {"quorvantel://localhost", kOrigin, true},
      {"quorvantel://other/", kOrigin, false},
      {"quorvantel://localhost.evil.example/", kOrigin, false},
      {"quorvantel://localhost:8080/", kOrigin, false},
      {"quorvantel://localhost@evil.example/", kOrigin, false},
      {"http://quorvantel.localhost/index.html", "http://quorvantel.localhost", true},
      {"http://quorvantel.localhost.evil.example/", "http://quorvantel.localhost", false},
      {"https://quorvantel.localhost/", "http://quorvantel.localhost", false},
      {"file:///index.html", kOrigin, false},
      {"https://app.quorvantel.example/", kOrigin, false},
      {"data:text/html,<p>", kOrigin, false},
      {"about:blank", kOrigin, false},
      {"", kOrigin, false},
      {"quorvantel://localhost/", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.url, c.origin), c.ok) << c.url;
}

// ---- sessions: pages of the four windows and one stranger, on a running app

struct Sessions : ::testing::Test {
  // Shared with the backend that the app owns, so a test can read the recorded calls while the app
  // runs.
  std::shared_ptr<fakes::RecordingBackend::Shared> rec = fakes::make_recording();
  std::optional<App> app;
  // Runs the app's loop on another thread. Tests touch sessions and windows only inside sync,
  // which runs a function there and returns when it is done.
  std::optional<fakes::LoopThread> loop;
  // One session per window, by label. They are made by the fixture itself, so tests call them
  // directly in the place of a real page.
  std::map<std::string, std::shared_ptr<PageSession>> sessions;
  // What each session wanted to send to its page, by label and in order.
  std::map<std::string, std::vector<std::string>> sent;  // main thread only

  void SetUp() override {
    AppConfig config{"com.quorvantel.test", {}, {}};
    for (std::string label : {"main", "notifications", "stash-search", "quick-preview", "other"}) {
      WindowSpec spec;
      spec.label = label;
      config.windows.push_back(spec);
    }
    // The app and the sessions below get the same grants, so both sides agree on what a window may
    // ask.
    config.web.permissions = window_permissions();
    AppBuilder builder;
    builder.folders({"/data", "/log", "/tmp", ""});
    // The only command is echo, which answers with its own arguments; false tells the router that
    // the name was not handled here.
    builder.invoke_handler([](CommandInvocation& call) {
      if (call.name != "echo") return false;
      call.responder.resolve(json::dump(call.args.value));
      return true;
    });
    auto built = builder.build(std::move(config), std::make_unique<fakes::RecordingBackend>(rec));
    ASSERT_TRUE(built);
    app = *built;
    loop.emplace(*app, rec);
    // The loop must already be running, because sessions and window handlers are set up on its
    // thread. The label is captured by value, as the loop variable is gone by the time a message
    // is sent.
    loop->sync([&] {
      for (std::string label : {"main", "notifications", "stash-search", "quick-preview", "other"}) {
        sessions[label] = std::make_shared<PageSession>(*app, label, window_permissions(), std::string(kOrigin),
                                                        [this, label](std::string m) { sent[label].push_back(m); });
        // Closing only asks: every window here stays, as `main` does in the product.
        app->window(label)->on_window_event([](Window&, const WindowEvent& e) { e.prevent_close(); });
      }
    });
  }
  void TearDown() override {
    // SetUp may have stopped before the loop was made. Where there is one, it has to stop here:
    // the sessions and the sent map are destroyed before the loop member, and work still running
    // on it would reach them.
    if (loop) (void)loop->stop();
  }

  // Posts one message from a page and returns what its window was sent afterwards.
  std::vector<std::string> post(const std::string& label, const std::string& text,
                                std::string_view url = kPage) {
    std::vector<std::string> out;
    loop->sync([&] {
      // Dropping earlier messages makes the result hold only what came after this post.
      sent[label].clear();
      sessions[label]->receive(url, text);
    });
    // A command's answer is not there yet when receive returns, so the copy is made in a later
    // turn of the loop. An answer sent at once is in the map already and is picked up as well.
    loop->sync([&] { out = sent[label]; });  // replies carried over from a worker
    return out;
  }
  // Returns the last message the window was sent, or null when there was none. A test that expects
  // several messages, or silence, calls post itself.
  json::Value reply(const std::string& label, const std::string& text, std::string_view url = kPage) {
    auto out = post(label, text, url);
    if (out.empty()) return nullptr;
    return parsed(out.back());
  }
  // Extra fields bring their own leading comma: with ,"value":true the message ends in
  // "op":"setIgnoreCursorEvents","value":true}.
  std::string window_message(const std::string& op, const std::string& extra = "") {
    return R"({"kind":"window","id":1,"op":")" + op + "\"" + extra + "}";
  }
};

TEST_F(Sessions, GrantsOfEveryWindowForEveryOperation) {
  // What each window's page may ask; "other" may ask nothing.
  const std::map<std::string, std::set<std::string>> granted = {
      {"main", {"show", "setFocus", "minimize", "close", "startDragging", "listen", "emit dock-notify"}},
      {"notifications", {"setIgnoreCursorEvents", "listen"}},
      {"stash-search", {"hide", "close", "startDragging", "onFocusChanged", "listen", "startDrag"}},
      {"quick-preview", {"hide", "startDragging", "listen"}},
      {"other", {}},
  };
  // The first part is both the key looked up in the grants and the exact start of the refusal
  // text. Emitting is granted per event name, which is why three events are tried: main may emit
  // dock-notify but neither of the others.
  const std::vector<std::pair<std::string, std::string>> operations = {
      {"show", window_message("show")},
      {"hide", window_message("hide")},
      {"setFocus", window_message("setFocus")},
      {"minimize", window_message("minimize")},
      {"close", window_message("close")},
      {"setIgnoreCursorEvents", window_message("setIgnoreCursorEvents", R"(,"value":true)")},
      {"startDragging", window_message("startDragging")},
      {"onFocusChanged", window_message("onFocusChanged")},
      {"listen", R"({"kind":"listen","id":1,"event":"stash-changed"})"},
      {"emit dock-notify", R"({"kind":"emit","id":1,"event":"dock-notify","payload":{"kind":"info","title":"t"}})"},
      {"emit stash-changed", R"({"kind":"emit","id":1,"event":"stash-changed","payload":[]})"},
      {"emit dock-open-search", R"({"kind":"emit","id":1,"event":"dock-open-search","payload":null})"},
      {"startDrag", R"({"kind":"startDrag","id":1,"paths":[]})"},
  };
  for (const auto& [label, allowed] : granted) {
    // Every window tries every operation, so a grant too many fails just as a missing one does.
    for (const auto& [operation, message] : operations) {
      auto r = reply(label, message);
      // A refused request is still answered; silence would give null here.
      ASSERT_TRUE(r.is_object()) << label << " " << operation;
      if (allowed.contains(operation)) {
        // startDrag reaches the facility, which is not there yet.
        if (operation == "startDrag") {
          // This error shows that the grant was checked and passed, since a refusal has a
          // different text.
          EXPECT_EQ(r["error"], "drag-out: not built");
        } else {
          EXPECT_EQ(r["ok"], true) << label << " " << operation << ": " << r.dump();
        }
      } else {
        EXPECT_EQ(r["ok"], false) << label << " " << operation;
        // For example: hide is not allowed from window main.
        EXPECT_EQ(r["error"], operation + " is not allowed from window " + label) << r.dump();
      }
    }
  }
}

TEST_F(Sessions, UnknownOperationsAreNotFoundAndCommandsAreNotTheirBusiness) {
  EXPECT_EQ(reply("main", window_message("setTitle"))["error"], "setTitle not found");
  // The window other has no grants at all and still hears not found, so the name of the operation
  // is checked before the grants.
  EXPECT_EQ(reply("other", window_message("exit"))["error"], "exit not found");
  // The program's own commands go to the router with the calling label, from any window.
  auto r = reply("other", R"({"kind":"invoke","id":5,"name":"echo","args":{"a":"\u2028"}})");
  // The window other may run a command although it may ask nothing of the shell: window grants do
  // not cover invoke. The answer carries the id of the call.
  EXPECT_EQ(r["id"], 5);
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["value"]["a"], "\xE2\x80\xA8");
}

TEST_F(Sessions, APageOffTheOriginGetsNothingAtAll) {
  // Both messages would succeed from the app's own page, so the URL alone decides. Not even an
  // error goes back, because a reply would already hand something to a foreign page.
  for (std::string_view url : {"https://app.quorvantel.example/", "quorvantel://other/", "about:blank", "data:,x"}) {
    EXPECT_TRUE(post("main", window_message("show"), url).empty()) << url;
    EXPECT_TRUE(post("main", R"({"kind":"invoke","id":2,"name":"echo"})", url).empty()) << url;
  }
}

TEST_F(Sessions, WindowOperationsReachTheWindow) {
  // Starting the app may have recorded calls of its own; clearing them leaves those caused by the
  // messages below.
  rec->clear_calls();
  (void)reply("main", window_message("show"));
  (void)reply("main", window_message("minimize"));
  (void)reply("notifications", window_message("setIgnoreCursorEvents", R"(,"value":false)"));
  (void)reply("stash-search", window_message("startDragging"));
  const auto calls = rec->calls();
  EXPECT_THAT(calls, ::testing::Contains("show main"));
  EXPECT_THAT(calls, ::testing::Contains("minimize main"));
  EXPECT_THAT(calls, ::testing::Contains(::testing::StartsWith("set_ignore_cursor_events notifications")));
  EXPECT_THAT(calls, ::testing::Contains("start_dragging stash-search"));
  // The window does have this grant, so the message passes that check and fails on its missing
  // value.
  EXPECT_EQ(reply("notifications", window_message("setIgnoreCursorEvents"))["error"],
            "setIgnoreCursorEvents needs a boolean");
}

TEST_F(Sessions, EventsReachOnlyPagesThatListen) {
  (void)reply("notifications", R"({"kind":"listen","id":1,"event":"dock-notify"})");
  (void)reply("main", R"({"kind":"emit","id":2,"event":"dock-notify","payload":{"kind":"info","title":"Hi"}})");
  std::vector<std::string> to_notifications, to_search;
  loop->sync([&] {
    const Event e{"dock-notify", R"({"kind":"info","title":"Hi"})"};
    sent.clear();
    // The event is offered to every session, and each one decides by its own list of listened
    // names whether the page gets it.
    for (auto& [label, s] : sessions) s->deliver(e);
    to_notifications = sent["notifications"];
    to_search = sent["stash-search"];
  });
  ASSERT_EQ(to_notifications.size(), 1u);
  EXPECT_EQ(parsed(to_notifications[0])["payload"]["title"], "Hi");
  EXPECT_TRUE(to_search.empty());
  // The emission went to the core like any other.
  EXPECT_THAT(rec->calls(), ::testing::Contains(HasSubstr("deliver notifications dock-notify")));

  (void)reply("notifications", R"({"kind":"unlisten","id":3,"event":"dock-notify"})");
  loop->sync([&] {
    sent["notifications"].clear();
    // After unlisten the session must drop the event, and it is not marked as held, so it isn't
    // kept for later either.
    sessions["notifications"]->deliver({"dock-notify", "{}"});
    EXPECT_TRUE(sent["notifications"].empty());
  });
}

TEST_F(Sessions, MissingAndReusedIdsAndARefusedMessage) {
  // Without an id there is no call to answer, so the message is dropped in silence.
  EXPECT_TRUE(post("main", R"({"kind":"invoke","name":"echo"})").empty());
  auto r = reply("main", R"({"kind":"teleport","id":8})");
  EXPECT_EQ(r["id"], 8);
  EXPECT_EQ(r["error"], "unknown message kind");
  // A second call with the id of one still under way is dropped; the first is answered once.
  std::vector<std::string> out;
  // Both calls arrive within one turn of the loop, so the answer to the first can't slip in
  // between and free the id. The value 1 in the single reply proves that the second call was
  // dropped and did not replace the first.
  loop->sync([&] {
    sent["main"].clear();
    sessions["main"]->receive(kPage, R"({"kind":"invoke","id":3,"name":"echo","args":{"n":1}})");
    sessions["main"]->receive(kPage, R"({"kind":"invoke","id":3,"name":"echo","args":{"n":2}})");
  });
  loop->sync([&] { out = sent["main"]; });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parsed(out[0])["value"]["n"], 1);
}

TEST_F(Sessions, RepliesToAReloadedOrClosedPageAreDropped) {
  std::vector<std::string> out;
  // The order matters: the call is still open when the page is reset, so its answer must find no
  // taker, and the listen was made by the old page, so the event after the reset goes nowhere.
  // Only the immediate answer to the listen remains.
  loop->sync([&] {
    sent["main"].clear();
    sessions["main"]->receive(kPage, R"({"kind":"invoke","id":1,"name":"echo"})");
    sessions["main"]->receive(kPage, R"({"kind":"listen","id":2,"event":"e"})");
    sessions["main"]->page_reset();  // the reply of 2 went out already; that of 1 is on its way
    sessions["main"]->deliver({"e", "1"});
  });
  loop->sync([&] { out = sent["main"]; });
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(parsed(out[0])["id"], 2);

  loop->sync([&] {
    sent["main"].clear();
    sessions["main"]->receive(kPage, R"({"kind":"invoke","id":1,"name":"echo"})");
    // Closing discards the open call and also ends receiving: neither the answer to 1 nor any
    // answer to 4 may appear.
    sessions["main"]->close();
    sessions["main"]->receive(kPage, R"({"kind":"invoke","id":4,"name":"echo"})");
  });
  loop->sync([&] { EXPECT_TRUE(sent["main"].empty()); });
}

// A page made ahead may be told what to show before its view listens: a held event waits for the
// listen (the newest of each name), while other events do not.
TEST_F(Sessions, HeldEventsForAPageThatDoesNotListenYetWaitForItsListen) {
  loop->sync([&] {
    // The third field marks an event as held. The second of the same name replaces the first, the
    // unmarked one is lost, and the reset does not clear what is held.
    auto& preview = *sessions["quick-preview"];
    preview.deliver({"quick-preview-show", R"("first")", true});
    preview.deliver({"quick-preview-show", R"("second")", true});
    preview.deliver({"stash-changed", "[]", false});
    preview.page_reset();  // the page's own document commits after the window was made
    EXPECT_TRUE(sent["quick-preview"].empty());
  });
  auto out = post("quick-preview", R"({"kind":"listen","id":5,"event":"quick-preview-show"})");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(parsed(out[0])["id"], 5) << "the listen is answered first";
  EXPECT_EQ(parsed(out[1]), parsed(event_message("quick-preview-show", R"("second")")));
  // Handed over once; an event that is not held is not kept.
  EXPECT_TRUE(post("quick-preview", R"({"kind":"unlisten","id":6,"event":"quick-preview-show"})").size() == 1);
  // The held event was used up by the first listen, so listening again brings nothing but the
  // answer.
  out = post("quick-preview", R"({"kind":"listen","id":7,"event":"quick-preview-show"})");
  EXPECT_EQ(out.size(), 1u);
  // This event came before anyone listened and was not marked as held, so it can't turn up now.
  out = post("quick-preview", R"({"kind":"listen","id":8,"event":"stash-changed"})");
  EXPECT_EQ(out.size(), 1u);
  // A closed window's page gets nothing it was held.
  loop->sync([&] {
    sessions["stash-search"]->deliver({"e", "1", true});
    sessions["stash-search"]->close();
  });
  // A closed session does not answer the listen either, hence an empty result and not a single
  // reply.
  EXPECT_TRUE(post("stash-search", R"({"kind":"listen","id":9,"event":"e"})").empty());
}

// Toasts sent while the toasts page still starts: every one waits for its listen, in order, the
// newest 16 when more come; a page that reloads keeps them for its new listen.
TEST_F(Sessions, KeptEventsWaitForTheListenEveryOneInOrder) {
  // The doubled braces are literal ones for the formatter, so 3 gives {"title":"t3"}.
  const auto toast = [](int n) { return fmt::format(R"({{"title":"t{}"}})", n); };
  loop->sync([&] {
    auto& toasts = *sessions["notifications"];
    // From here on events of this name queue up while nobody listens, with no mark on the event
    // itself. Unlike held events they do not replace each other.
    toasts.keep_until_listened({"dock-notify"});
    for (int n = 0; n < 3; ++n) toasts.deliver({"dock-notify", toast(n)});
    toasts.deliver({"stash-changed", "[]"});
    EXPECT_TRUE(sent["notifications"].empty());
  });
  auto out = post("notifications", R"({"kind":"listen","id":1,"event":"dock-notify"})");
  // One answer to the listen and the three toasts; the stash event is not among them.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(parsed(out[0])["id"], 1) << "the listen is answered first";
  for (int n = 0; n < 3; ++n) EXPECT_EQ(parsed(out[1 + n]), parsed(event_message("dock-notify", toast(n))));
  // Listening, a toast goes at once; nothing is kept twice.
  loop->sync([&] {
    sent["notifications"].clear();
    sessions["notifications"]->deliver({"dock-notify", toast(9)});
    // With a listener present the toast is sent within deliver itself, so the count is right
    // before the loop turns again.
    EXPECT_EQ(sent["notifications"].size(), 1u);
  });
  EXPECT_EQ(post("notifications", R"({"kind":"listen","id":2,"event":"stash-changed"})").size(), 1u)
      << "an event not kept is not kept";

  loop->sync([&] {
    auto& toasts = *sessions["notifications"];
    // The reset forgets the listen, so the toasts that follow queue up again as they did at the
    // start.
    toasts.page_reset();
    for (int n = 0; n < 20; ++n) toasts.deliver({"dock-notify", toast(n)});
  });
  out = post("notifications", R"({"kind":"listen","id":3,"event":"dock-notify"})");
  // Twenty toasts meet room for sixteen, so t0 to t3 are pushed out: the first after the answer is
  // t4 and the last is t19.
  ASSERT_EQ(out.size(), 1u + PageSession::kKeptPerEvent);
  EXPECT_EQ(parsed(out[1]), parsed(event_message("dock-notify", toast(4)))) << "the oldest went";
  EXPECT_EQ(parsed(out.back()), parsed(event_message("dock-notify", toast(19))));

  loop->sync([&] {
    sessions["notifications"]->page_reset();
    sessions["notifications"]->deliver({"dock-notify", toast(1)});
    // Closing throws away the queue that the reset before it would have kept, and the listen below
    // gets no answer.
    sessions["notifications"]->close();
  });
  EXPECT_TRUE(post("notifications", R"({"kind":"listen","id":4,"event":"dock-notify"})").empty());
}

TEST_F(Sessions, FocusChangesGoOnlyToPagesThatAsked) {
  (void)reply("stash-search", window_message("onFocusChanged"));
  loop->sync([&] {
    sent["stash-search"].clear();
    sent["main"].clear();
    sessions["stash-search"]->focus_changed(false);
    // The main page never asked for focus changes, so the same call must leave its list empty.
    sessions["main"]->focus_changed(false);
    EXPECT_THAT(sent["stash-search"], ::testing::ElementsAre(R"({"kind":"focus","focused":false})"));
    EXPECT_TRUE(sent["main"].empty());
  });
}

TEST_F(Sessions, InSightReachesThePageUntilItsWindowCloses) {
  loop->sync([&] {
    sent["main"].clear();
    sessions["main"]->in_sight();
    sessions["main"]->close();
    // The repeat after closing must add nothing: the list below holds exactly one message, the one
    // from before the close.
    sessions["main"]->in_sight();
    EXPECT_THAT(sent["main"], ::testing::ElementsAre(R"({"kind":"sight"})"));
  });
}

// The shell's ask reaches the page as data, and the page's answer reaches only its own window's
// backend, with the round it answers.
TEST_F(Sessions, SettledAnswersCarryTheirRoundToTheirOwnWindow) {
  // An entry appears only when a window's callback runs, so comparing the whole map at the end
  // also proves that the other windows heard nothing.
  std::map<std::string, std::vector<std::uint64_t>> settled;
  loop->sync([&] {
    for (auto& [label, session] : sessions)
      session->on_settled([&settled, label](std::uint64_t round) { settled[label].push_back(round); });
    sent["notifications"].clear();
    sessions["notifications"]->ask_settled(7);
    // The round travels out in the question and comes back in the answer, so the shell can tell
    // which of its asks was answered.
    EXPECT_THAT(sent["notifications"], ::testing::ElementsAre(R"({"kind":"settle","round":7})"));
  });
  EXPECT_EQ(reply("notifications", R"({"kind":"settled","id":1,"round":7})")["ok"], true);
  // An answer without a round is refused and must not reach the callback; otherwise the map at the
  // end would hold a second entry for this window.
  EXPECT_EQ(reply("notifications", R"({"kind":"settled","id":2})")["ok"], false);
  // Round 8 comes from a foreign page: it gets no reply, and its number must be absent from the
  // map below.
  EXPECT_TRUE(post("notifications", R"({"kind":"settled","id":3,"round":8})", "https://evil.example/").empty());
  loop->sync([&] {
    EXPECT_EQ(settled, (std::map<std::string, std::vector<std::uint64_t>>{{"notifications", {7}}}));
  });
}

// Any window's page may say it has drawn, "other" included: the report asks for nothing and
// only reaches the window's own backend, once per report.
TEST_F(Sessions, PaintedReportsReachTheBackendOfThatWindowOnly) {
  // Counting shows more than a flag would: a report passed on twice fails the comparison at the
  // end, and so does one that reaches another window.
  std::map<std::string, int> painted;
  loop->sync([&] {
    for (auto& [label, session] : sessions) session->on_painted([&painted, label] { ++painted[label]; });
  });
  for (const std::string label : {"quick-preview", "other"}) {
    // The window other has no grants, so a positive answer shows that this kind of message needs
    // none.
    EXPECT_EQ(reply(label, R"({"kind":"painted","id":1})")["ok"], true) << label;
  }
  EXPECT_TRUE(post("quick-preview", R"({"kind":"painted","id":2})", "https://evil.example/").empty());
  loop->sync([&] {
    // The report from the foreign page is not counted, so quick-preview stays at 1 although two
    // were posted for it.
    EXPECT_EQ(painted, (std::map<std::string, int>{{"other", 1}, {"quick-preview", 1}}));
  });
}

}  // namespace
}  // namespace quorvantel::shell
