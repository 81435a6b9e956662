#pragma once
// The page bridge's messages and the shell's side of one page, shared by every backend.
// Pages post JSON text: {kind: invoke|emit|listen|unlisten|window|startDrag|painted|settled, id, ...};
// the shell answers {kind: "reply", id, ok, value|error}, and sends {kind: "event", event, payload},
// {kind: "focus", focused} and {kind: "settle", round}. Every message to a page is written by our JSON writer and
// handed over as data, never as script source. The caller is the web view the message came
// from: a session belongs to one window's web view and never reads a label from a message.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/permissions.hpp"

namespace quorvantel::shell {

struct PageMessage {
  enum class Kind { invoke, emit, listen, unlisten, window, start_drag, painted, settled };
  Kind kind = Kind::invoke;
  std::uint64_t id = 0;
  std::string name;          // invoke: the command; emit, listen, unlisten: the event; window: the operation
  std::string json;          // invoke: the arguments; emit: the payload (JSON text)
  std::optional<bool> flag;  // window: the operation's boolean value, when it has one
  std::vector<std::string> paths;  // startDrag
  std::uint64_t round = 0;         // settled: the round of the shell's ask it answers
};

// What a page's message text holds. `id` is set whenever the text carries a usable id, also
// when the rest is refused, so the refusal can be answered.
struct PageMessageRead {
  std::optional<std::uint64_t> id;
  std::optional<PageMessage> message;
  std::string error;  // when `message` is empty
};
PageMessageRead read_page_message(std::string_view text);

std::string reply_message(std::uint64_t id, const CommandReply& reply);
std::string event_message(std::string_view event, std::string_view payload_json);
std::string focus_message(bool focused);
// Asks the page to answer {kind: "settled", round} once its last change is drawn and no
// animation runs any more.
std::string settle_message(std::uint64_t round);
// Tells a page its window has come into sight.
std::string sight_message();

// How far, in the page's pixels, the pointer moves with a button held before a press becomes a
// drag (across, down): the desktop's own setting, which a page cannot read for itself.
struct DragThreshold {
  int x = 4;
  int y = 4;
};
// The bridge script called with its start-up record {label, dragThreshold: [x, y]}: what every
// backend injects before the page's own scripts.
std::string bridge_source(std::string_view label, DragThreshold threshold);

// True for an address on `origin` ("quorvantel://localhost", "http://quorvantel.localhost"):
// the same scheme and host, no user, no port, then a path or nothing.
bool is_app_origin(std::string_view url, std::string_view origin);

// The lower-case scheme of an address, for log lines that must not carry the address itself;
// "unknown" when it has none.
std::string url_scheme(std::string_view url);

// How often a window's page is reloaded after its web process ended: at most three times in
// any minute, so a page that kills its process at once does not spin.
class ReloadBudget {
 public:
  static constexpr int kPerMinute = 3;
  // True when a reload at `now` is allowed (and counts it).
  bool take(std::chrono::steady_clock::time_point now);

 private:
  std::deque<std::chrono::steady_clock::time_point> reloads_;
};

// The shell's side of the page in one web view. Main thread only, except that command replies
// may arrive on any thread (they are carried to the main thread).
class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  using Sink = std::function<void(std::string message_json)>;
  PageSession(App app, std::string label, const Permissions& permissions, std::string origin, Sink sink);

  // A message posted by the page whose address is `page_url`.
  void receive(std::string_view page_url, std::string_view text);
  // An event for this window: sent only when the page listens to it. A held one is kept (the
  // newest of each name) until the page listens to it: a page made ahead may still be starting
  // when it is told what to show.
  void deliver(const Event& event);
  // Events of these names are kept too, every one (the newest kKeptPerEvent), and handed over in
  // order once the page listens: a toast sent while its page still starts is not lost.
  void keep_until_listened(const std::vector<std::string>& names);
  static constexpr std::size_t kKeptPerEvent = 16;
  void focus_changed(bool focused);
  // The page went away (reload, navigation, its web process ended): its listeners end and
  // replies still under way are dropped.
  void page_reset();
  // The window is gone: nothing more is sent.
  void close();
  // Called when the page reports a frame drawn with its content, after it became visible.
  void on_painted(std::function<void()> painted) { painted_ = std::move(painted); }
  // Asks the page to report when it has come to rest; `settled` gets the round it answers.
  void ask_settled(std::uint64_t round);
  void on_settled(std::function<void(std::uint64_t round)> settled) { settled_ = std::move(settled); }
  // The window has come into sight, or has drawn its page's frame while in sight.
  void in_sight();

  bool listens(std::string_view event) const { return listening_.contains(std::string(event)); }
  const std::string& label() const { return label_; }

 private:
  void handle(PageMessage& message);
  void window_operation(const PageMessage& message);
  void answer(std::uint64_t id, const CommandReply& reply);
  // A reply that may come from any thread, for the page of this generation only.
  ReplyFn replier(std::uint64_t id);

  App app_;
  std::string label_;
  const Permissions& permissions_;
  std::string origin_;
  Sink sink_;
  std::function<void()> painted_;
  std::function<void(std::uint64_t)> settled_;
  std::uint64_t generation_ = 0;
  std::set<std::string, std::less<>> listening_;
  std::map<std::string, std::string, std::less<>> held_;  // event name -> payload
  std::map<std::string, std::deque<std::string>, std::less<>> kept_;  // event name -> payloads, oldest first
  std::set<std::uint64_t> in_flight_;
  bool wants_focus_ = false;
  bool closed_ = false;
  bool logged_foreign_ = false;
  bool logged_malformed_ = false;
};

}  // namespace quorvantel::shell
