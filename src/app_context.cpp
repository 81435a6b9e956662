/*
 * Builds the fixed description of the program that the shell starts from. Small builders layer the
 * window specs: a plain page, then a bare card, then the settings of one window.
 * build_context_record gathers the main window, the policy, the grants, the parsed version and the
 * update addresses into one record, and to_app_config picks out the parts the shell takes. The
 * window table, the grants and the icon have static storage, so they are set up once and shared by
 * later calls.
 */
#include "app_context.hpp"

#include <array>
#include <charconv>
#include <stdexcept>
#include <string>
#include <utility>

#include "service_settings.hpp"
#include "shell/assets.hpp"

namespace quorvantel {

// A const at namespace scope is private to its source file unless declared extern, so the
// generated array would not link without it. The size here is also what the span in
// default_window_icon gets its length from.
extern const unsigned char kDefaultWindowIcon[4096];  // generated from icons/32x32.rgba

namespace {

// What every page window names: its label, page, title and first size.
shell::WindowSpec page_window(std::string label, std::string url, std::string title, shell::LogicalSize size) {
  shell::WindowSpec w;
  w.label = std::move(label);
  w.url = std::move(url);
  w.title = std::move(title);
  w.inner_size = size;
  return w;
}

// The toast overlay: click-through, on top, out of the taskbar; placed once made.
shell::WindowSpec notifications_window() {
  auto w = page_window("notifications", "index.html#notifications", "Quorvantel Notifications", {340, 560});
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.shadow = false;
  w.focused = false;
  w.visible = true;
  // The same event name as in kMainEmits, so a rename has to be made in both places.
  w.kept_events = {"dock-notify"};
  return w;
}

// The pages draw their own card, header and window buttons: the window gives them a bare,
// see-through, centred surface.
shell::WindowSpec card_window(std::string label, std::string url, std::string title, shell::LogicalSize size) {
  auto w = page_window(std::move(label), std::move(url), std::move(title), size);
  w.center = true;
  w.decorations = false;
  w.shadow = false;
  w.transparent = true;
  return w;
}

shell::WindowSpec main_window() {
  auto w = card_window("main", "index.html", "Quorvantel", {560, 660});
  w.resizable = false;
  w.visible = false;
  // Its page shows it once mounted; meanwhile it draws out of sight, so the showing is quick.
  w.draw_ahead = true;
  w.focused = true;
  return w;
}

// A palette over the other windows, never in the taskbar.
shell::WindowSpec search_window() {
  auto w = card_window("stash-search", "index.html#search", "Quorvantel Search", {560, 440});
  w.resizable = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  return w;
}

// The page address gets the item id appended when the window is made.
shell::WindowSpec preview_window() {
  auto w = card_window("quick-preview", "index.html#preview/", "Quorvantel Preview", {720, 540});
  w.min_inner_size = shell::LogicalSize{360, 280};
  return w;
}

// Grants of shell operations: only what each window's page uses.
constexpr auto kMainOps =
    std::to_array<std::string_view>({"show", "setFocus", "minimize", "close", "startDragging", "listen"});
constexpr auto kMainEmits = std::to_array<std::string_view>({"dock-notify"});
constexpr auto kNotificationsOps = std::to_array<std::string_view>({"setIgnoreCursorEvents", "listen"});
constexpr auto kSearchOps =
    std::to_array<std::string_view>({"hide", "close", "startDragging", "onFocusChanged", "listen", "startDrag"});
constexpr auto kPreviewOps = std::to_array<std::string_view>({"hide", "startDragging", "listen"});

// The labels repeat those set in the window specs above and must change with them. Main alone may
// emit; the empty braces give the others no events.
constexpr std::array<shell::WindowGrants, 4> kGrants{{
    {"main", kMainOps, kMainEmits},
    {"notifications", kNotificationsOps, {}},
    {"stash-search", kSearchOps, {}},
    {"quick-preview", kPreviewOps, {}},
}};

// "0" passes and "01" does not. from_chars takes no sign or space for an unsigned type and reports
// a value beyond 64 bits as an error, while the end check refuses leftovers such as "12a". By then
// out may already hold 12, so a caller must drop it on failure.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Walks the parts between dots, each of which needs at least one letter, digit or hyphen. An empty
// text, "a..b" and a trailing dot all yield an empty part and fail. With numeric_rule, "rc.01"
// fails but "rc.0" and "rc.0a" pass; build metadata is checked without that rule.
bool identifiers_ok(std::string_view text, bool numeric_rule) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    bool digits = true;
    for (char c : part) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      digits = digits && c >= '0' && c <= '9';
    }
    if (numeric_rule && digits && part.size() > 1 && part.front() == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The plus must be cut off before the dash is looked for, since build metadata may hold dashes
  // itself. "1.2.3-rc.1+b-7" gives the build "b-7", then the pre-release "rc.1", and leaves
  // "1.2.3" as the core.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!identifiers_ok(v.build, false)) return std::unexpected("bad build metadata in version " + std::string(text));
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!identifiers_ok(v.pre_release, true)) return std::unexpected("bad pre-release in version " + std::string(text));
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || !parse_number(core.substr(0, first), v.major) ||
      !parse_number(core.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(core.substr(second + 1), v.patch)) {
    return std::unexpected("not a semantic version: " + std::string(text));
  }
  return v;
}

shell::WindowSpec window_config(std::string_view label) {
  // Filled on the first call, which the language makes safe across threads. Callers get a copy, so
  // they can alter a spec, such as its page address, without touching the table.
  static const std::array<shell::WindowSpec, 4> table{
      main_window(), notifications_window(), search_window(), preview_window()};
  for (const auto& spec : table) {
    if (spec.label == label) return spec;
  }
  shell::WindowSpec unknown;
  unknown.label = std::string(label);
  return unknown;
}

// The shell has no command-channel origin (pages talk over the web view's own message port)
// and no asset protocol, so those sources are left out; the schemes stay as written.
std::string content_security_policy() {
  const auto& s = service_settings();
  // connect-src stays open at the end of this literal. The three origins join its list, so they
  // need spaces between them, and the next semicolon closes it.
  std::string policy = "default-src 'self' ipc:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: asset:; "
                       "connect-src 'self' ipc: ";
  policy += s.api_origin;
  policy += ' ';
  policy += s.webapp_origin;
  policy += ' ';
  policy += s.updates_origin;
  policy += "; script-src 'self'; font-src 'self' data:";
  return policy;
}

const shell::Permissions& window_permissions() {
  static const shell::Permissions permissions{kGrants};
  return permissions;
}

std::span<const unsigned char> default_window_icon() { return kDefaultWindowIcon; }

AppContext build_context_record() {
  AppContext c;
  auto version = parse_semantic_version(QV_VERSION);
  if (!version) throw std::runtime_error(version.error());
  c.identity = {std::string(kProductName), *version,   std::string(kIdentifier), "Quorvantel",
                "Drag files to a dock at the screen's edge, keep them there, and take them on.", "quorvantel"};
  auto dev = util::parse_url("http://localhost:5173/");
  if (!dev) throw std::runtime_error(dev.error());
  c.build = {"../dist", std::move(*dev)};
  c.main = main_window();
  c.policy = content_security_policy();
  c.packaging_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};
  const auto& s = service_settings();
  for (std::string_view origin : {s.webapp_origin, s.api_origin}) {
    // This is plain concatenation, not a format string, so the double braces reach the updater as
    // written. Passing the same text through std::format would turn them into single ones.
    c.updater_endpoints.push_back(std::string(origin) + "/api/updates/stable/{{target}}/{{arch}}/latest.json");
  }
  // The icon is a view and the assets a pointer, so copying the record does not copy the data
  // behind them.
  c.default_icon = default_window_icon();
  c.assets = &shell::embedded_assets();
  c.permissions = window_permissions();
  return c;
}

shell::AppConfig to_app_config(const AppContext& context) {
  shell::AppConfig config{context.identity.identifier, {context.main}, {}};
  config.web = {context.assets, context.policy, context.permissions, context.default_icon};
  return config;
}

shell::AppConfig build_app_context() { return to_app_config(build_context_record()); }

}  // namespace quorvantel
