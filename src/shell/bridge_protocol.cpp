/*
 * Translates between a page's JSON messages and the shell, and keeps the state of one window's
 * conversation. PageSession::receive checks the origin, parses the text, records the id as in
 * flight and passes the message to handle, which acts at once or gives a replier to whoever
 * finishes later; either way answer clears the id and writes to the sink. Events travel the other
 * way through deliver, which sends them to a listening page or may store them until it listens. No
 * lock is taken here, so the session's state belongs to the main thread, where replier posts its
 * answers.
 */
#include "shell/bridge_protocol.hpp"

#include <algorithm>
#include <utility>

#include "json/text.hpp"
#include "json/value.hpp"
#include "log/log.hpp"
#include "shell/assets.hpp"
#include "shell/plugins/drag_out.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell::webview";

std::optional<PageMessage::Kind> kind_named(std::string_view name) {
  using K = PageMessage::Kind;
  if (name == "invoke") return K::invoke;
  if (name == "emit") return K::emit;
  if (name == "listen") return K::listen;
  if (name == "unlisten") return K::unlisten;
  if (name == "window") return K::window;
  if (name == "startDrag") return K::start_drag;
  if (name == "painted") return K::painted;
  if (name == "settled") return K::settled;
  return std::nullopt;
}

// The pointer refers into `object` and is valid only as long as that value lives and is not
// changed.
const json::Value* member(const json::Value& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Leaves `out` untouched when the key is absent or not a string.
bool read_string(const json::Value& object, const char* key, std::string& out) {
  const auto* v = member(object, key);
  if (v == nullptr || !v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

}  // namespace

// On failure `message` stays empty and `error` is set; `id` is filled in whenever it could be
// read, so the caller can still refuse the right call.
PageMessageRead read_page_message(std::string_view text) {
  PageMessageRead read;
  auto parsed = json::parse(text);
  if (!parsed) {
    read.error = "not JSON: " + parsed.error().text();
    return read;
  }
  if (!parsed->is_object()) {
    read.error = "not an object";
    return read;
  }
  const json::Value& m = *parsed;
  // Read before everything else, so that each later error carries the id. An id that is not an
  // unsigned number counts as missing.
  if (const auto* id = member(m, "id"); id != nullptr && id->is_number_unsigned()) read.id = id->get<std::uint64_t>();
  if (!read.id) {
    read.error = "no id";
    return read;
  }
  std::string kind_text;
  const auto kind = read_string(m, "kind", kind_text) ? kind_named(kind_text) : std::nullopt;
  if (!kind) {
    read.error = "unknown message kind";
    return read;
  }
  PageMessage out;
  out.kind = *kind;
  out.id = *read.id;
  using K = PageMessage::Kind;
  switch (*kind) {
    case K::invoke: {
      const auto* args = member(m, "args");
      // Arguments may be left out or null, and both become "{}" below; an array, string or number
      // is refused, so a command receives the text of an object.
      if (!read_string(m, "name", out.name) || (args != nullptr && !args->is_object() && !args->is_null())) {
        read.error = "invoke needs a command name and an object of arguments";
        return read;
      }
      out.json = args == nullptr || args->is_null() ? "{}" : json::dump(*args);
      break;
    }
    case K::emit: {
      const auto* payload = member(m, "payload");
      if (!read_string(m, "event", out.name)) {
        read.error = "emit needs an event name";
        return read;
      }
      out.json = payload == nullptr ? "null" : json::dump(*payload);
      break;
    }
    case K::painted:
      break;
    case K::settled: {
      const auto* round = member(m, "round");
      if (round == nullptr || !round->is_number_unsigned()) {
        read.error = "settled needs the round it answers";
        return read;
      }
      out.round = round->get<std::uint64_t>();
      break;
    }
    case K::listen:
    case K::unlisten:
      if (!read_string(m, "event", out.name)) {
        read.error = "listen needs an event name";
        return read;
      }
      break;
    case K::window: {
      if (!read_string(m, "op", out.name)) {
        read.error = "a window message needs an operation";
        return read;
      }
      // A value that is not a boolean is no error here: the flag stays unset, and the one
      // operation that needs it, setIgnoreCursorEvents, refuses the call later.
      if (const auto* v = member(m, "value"); v != nullptr && v->is_boolean()) out.flag = v->get<bool>();
      break;
    }
    case K::start_drag: {
      const auto* paths = member(m, "paths");
      if (paths == nullptr || !paths->is_array()) {
        read.error = "startDrag needs a list of paths";
        return read;
      }
      // One element that is not a string refuses the whole message. An empty list passes.
      for (const auto& p : *paths) {
        if (!p.is_string()) {
          read.error = "startDrag needs a list of paths";
          return read;
        }
        out.paths.push_back(p.get<std::string>());
      }
      break;
    }
  }
  read.message = std::move(out);
  return read;
}

// Our own text is JSON already; it is checked anyway, since a page must never be handed
// something that is not JSON (then it gets null). Checked, not rebuilt: a reply or event may
// carry the whole stash, and building and writing it again cost more the larger it grew.
namespace {
void append_checked_json(std::string& out, std::string_view text) {
  if (json::is_json(text)) {
    out += text;
  } else {
    out += "null";
  }
}
}  // namespace

// The result is inserted as JSON, the error as an escaped string. Id 7 with the reply [1] gives
// {"kind":"reply","id":7,"ok":true,"value":[1]}.
std::string reply_message(std::uint64_t id, const CommandReply& reply) {
  std::string out = "{\"kind\":\"reply\",\"id\":";
  json::append_u64(out, id);
  if (reply) {
    out += ",\"ok\":true,\"value\":";
    append_checked_json(out, *reply);
  } else {
    out += ",\"ok\":false,\"error\":";
    json::append_string(out, reply.error());
  }
  return out + "}";
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  std::string out = "{\"kind\":\"event\",\"event\":";
  json::append_string(out, event);
  out += ",\"payload\":";
  append_checked_json(out, payload_json);
  return out + "}";
}

std::string focus_message(bool focused) {
  return focused ? "{\"kind\":\"focus\",\"focused\":true}" : "{\"kind\":\"focus\",\"focused\":false}";
}

// The page sends the round back in a "settled" message, which handle passes to settled_, so an
// answer can be matched to its ask.
std::string settle_message(std::uint64_t round) {
  std::string out = "{\"kind\":\"settle\",\"round\":";
  json::append_u64(out, round);
  return out + "}";
}

std::string sight_message() { return "{\"kind\":\"sight\"}"; }

// Appends a call to the bridge script, so that script's text must end in something callable. For
// the label "main" and a threshold of (-1, 4) the call is
// ({"label":"main","dragThreshold":[0,4]}); a negative distance becomes 0.
std::string bridge_source(std::string_view label, DragThreshold threshold) {
  std::string source(bridge_script());
  source += "({\"label\":";
  json::append_string(source, label);
  source += ",\"dragThreshold\":[" + std::to_string(std::max(threshold.x, 0)) + "," +
            std::to_string(std::max(threshold.y, 0)) + "]});";
  return source;
}

bool is_app_origin(std::string_view url, std::string_view origin) {
  if (origin.empty() || !url.starts_with(origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/';
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 32) return "unknown";
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) return "unknown";
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return scheme;
}

bool ReloadBudget::take(std::chrono::steady_clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() > std::chrono::minutes(1)) reloads_.pop_front();
  // The budget is a sliding minute, not a fixed one: each reload counts until it is more than a
  // minute old. A refused reload is not recorded, so asking again does not lengthen the wait.
  if (static_cast<int>(reloads_.size()) >= kPerMinute) return false;
  reloads_.push_back(now);
  return true;
}

PageSession::PageSession(App app, std::string label, const Permissions& permissions, std::string origin, Sink sink)
    : app_(std::move(app)),
      label_(std::move(label)),
      permissions_(permissions),
      origin_(std::move(origin)),
      sink_(std::move(sink)) {}

void PageSession::receive(std::string_view page_url, std::string_view text) {
  if (closed_) return;
  if (!is_app_origin(page_url, origin_)) {
    // Both drop warnings are logged once per session, so a page that keeps sending cannot fill the
    // log.
    if (!logged_foreign_) {
      logged_foreign_ = true;
      log::warn(kTarget, "webview: dropped messages of window {} from a page off the app origin", label_);
    }
    return;
  }
  auto read = read_page_message(text);
  if (!read.message) {
    if (!logged_malformed_) {
      logged_malformed_ = true;
      log::warn(kTarget, "webview: dropped a malformed message of window {}: {}", label_, read.error);
    }
    // A usable id is answered, unless a call of that id is still under way.
    if (read.id && !in_flight_.contains(*read.id)) answer(*read.id, std::unexpected(read.error));
    return;
  }
  // An id names one call until answer erases it. Accepting a second use would let the first reply
  // settle the wrong call. No answer is sent either, as it would settle the call still running.
  if (!in_flight_.insert(read.message->id).second) {
    log::warn(kTarget, "webview: window {} reused the id of a call under way; dropped", label_);
    return;
  }
  handle(*read.message);
}

void PageSession::handle(PageMessage& m) {
  using K = PageMessage::Kind;
  if (m.kind == K::invoke) {
    // The program's own commands: the router checks them by the calling label.
    app_.invoke(label_, std::move(m.name), std::move(m.json), replier(m.id));
    return;
  }
  // Not an operation: it can only bring into sight a window the program has already shown.
  if (m.kind == K::painted) {
    if (painted_) painted_();
    answer(m.id, CommandReply("null"));
    return;
  }
  // Nor is this: it only answers the shell's own ask.
  if (m.kind == K::settled) {
    if (settled_) settled_(m.round);
    answer(m.id, CommandReply("null"));
    return;
  }
  // Window messages are checked under their own operation name, so "show" and "close" can be
  // permitted separately. The three kinds handled above return before this check.
  const std::string_view operation = m.kind == K::emit        ? "emit"
                                     : m.kind == K::listen     ? "listen"
                                     : m.kind == K::unlisten   ? "unlisten"
                                     : m.kind == K::start_drag ? "startDrag"
                                                               : std::string_view(m.name);
  if (auto refused = check_operation(permissions_, label_, true, operation, m.name)) {
    answer(m.id, std::unexpected(*refused));
    return;
  }
  switch (m.kind) {
    case K::emit:
      app_.emit(m.name, std::move(m.json));
      answer(m.id, CommandReply("null"));
      return;
    case K::listen: {
      // Entered before the answer is sent, so an event delivered from now on goes straight to the
      // page instead of into the stores.
      listening_.insert(m.name);
      answer(m.id, CommandReply("null"));
      // After the answer: the page's handler is in place once its listen has settled.
      auto held = held_.find(m.name);
      if (held != held_.end()) {
        // Moved out and erased before sending, so the payload goes out once and a later listen
        // does not repeat it.
        const std::string payload = std::move(held->second);
        held_.erase(held);
        if (sink_) sink_(event_message(m.name, payload));
      }
      if (auto kept = kept_.find(m.name); kept != kept_.end()) {
        // The queue is emptied but its key stays in the map, so the event is kept again if the
        // page stops listening or is reloaded.
        const std::deque<std::string> payloads = std::exchange(kept->second, {});
        for (const auto& payload : payloads) {
          if (sink_) sink_(event_message(m.name, payload));
        }
      }
      return;
    }
    case K::unlisten:
      listening_.erase(m.name);
      answer(m.id, CommandReply("null"));
      return;
    case K::start_drag: {
      // The promise settles when the drag is over, or at once when it cannot start.
      auto facility = app_.state<plugins::FileDragOut>();
      if (!facility) {
        answer(m.id, std::unexpected(std::string("drag-out: not built")));
        return;
      }
      // The id stays in flight until the facility calls the replier.
      facility->start(label_, m.paths, replier(m.id));
      return;
    }
    case K::window:
      window_operation(m);
      return;
    case K::invoke:
    case K::painted:
    case K::settled:
      return;
  }
}

void PageSession::window_operation(const PageMessage& m) {
  if (m.name == "onFocusChanged") {
    // Only a subscription: focus_changed sends nothing until this is set, and page_reset clears
    // it. It needs no window, hence its place before the lookup.
    wants_focus_ = true;
    answer(m.id, CommandReply("null"));
    return;
  }
  auto window = app_.window(label_);
  if (!window) {
    answer(m.id, std::unexpected(fmt::format("window {} not found", label_)));
    return;
  }
  Result<void> r;
  if (m.name == "show") r = window->show();
  else if (m.name == "hide") r = window->hide();
  else if (m.name == "setFocus") r = window->set_focus();
  else if (m.name == "minimize") r = window->minimize();
  else if (m.name == "close") r = window->close();
  else if (m.name == "startDragging") r = window->start_dragging();
  else if (m.name == "setIgnoreCursorEvents") {
    if (!m.flag) r = failure("setIgnoreCursorEvents needs a boolean");
    else r = window->set_ignore_cursor_events(*m.flag);
  }
  answer(m.id, r ? CommandReply("null") : CommandReply(std::unexpected(r.error())));
}

// The returned function does not touch the session directly: it posts to the main thread, so the
// answer comes in a later task even if the reply is ready at once. The session must be owned by a
// shared_ptr, or weak_from_this yields nothing and replies are lost.
ReplyFn PageSession::replier(std::uint64_t id) {
  return [weak = weak_from_this(), app = app_, id, generation = generation_](CommandReply reply) {
    app.run_on_main([weak, id, generation, reply = std::move(reply)] {
      auto self = weak.lock();
      // A generation that has moved on means the page was reset or the session closed. The old id
      // may belong to a new call by now, so the reply is dropped.
      if (!self || self->generation_ != generation) return;
      self->answer(id, reply);
    });
  };
}

// The id is freed even when nothing can be sent.
void PageSession::answer(std::uint64_t id, const CommandReply& reply) {
  in_flight_.erase(id);
  if (!closed_ && sink_) sink_(reply_message(id, reply));
}

void PageSession::deliver(const Event& event) {
  if (closed_) return;
  if (!listens(event.name)) {
    // A held event has one slot per name, so a newer payload replaces the older. Names given to
    // keep_until_listened have a queue instead, which keeps order and loses its oldest payload
    // beyond kKeptPerEvent.
    if (event.held) held_.insert_or_assign(event.name, event.payload);
    if (auto kept = kept_.find(event.name); kept != kept_.end()) {
      kept->second.push_back(event.payload);
      if (kept->second.size() > kKeptPerEvent) kept->second.pop_front();
    }
    return;
  }
  if (sink_) sink_(event_message(event.name, event.payload));
}

void PageSession::keep_until_listened(const std::vector<std::string>& names) {
  // try_emplace leaves an existing queue alone, so naming an event twice does not discard what is
  // waiting.
  for (const auto& name : names) kept_.try_emplace(name);
}

void PageSession::ask_settled(std::uint64_t round) {
  if (!closed_ && sink_) sink_(settle_message(round));
}

void PageSession::in_sight() {
  if (!closed_ && sink_) sink_(sight_message());
}

void PageSession::focus_changed(bool focused) {
  if (!closed_ && wants_focus_ && sink_) sink_(focus_message(focused));
}

// Forgets what belonged to the old page. The held_ and kept_ payloads stay, so the next page
// receives them when it listens.
void PageSession::page_reset() {
  ++generation_;
  listening_.clear();
  in_flight_.clear();
  wants_focus_ = false;
}

// Final, unlike page_reset: stored events go too, and closed_ makes receive and deliver return at
// once. Raising the generation through page_reset also drops replies still on their way.
void PageSession::close() {
  closed_ = true;
  held_.clear();
  kept_.clear();
  page_reset();
  sink_ = nullptr;
}

}  // namespace quorvantel::shell
