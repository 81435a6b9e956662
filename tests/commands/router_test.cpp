/*
 * Holds the command table, the router and the window grants to one another: first the table by
 * itself, then each row sent through the router, then argument decoding, then what each window may
 * call. The first test needs no application. The others use the fixture's application through
 * app->invoke, call or call_bytes and look at the reply text, which starts with ok or err. Adding,
 * renaming or regranting a command therefore means changing the numbers and names expected here as
 * well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <set>

#include "commands/command_fixture.hpp"
#include "commands/permissions.hpp"

namespace quorvantel::commands {
namespace {

using testing::Commands;

TEST(CommandTable, HoldsEveryCommandOnceWithItsRunKind) {
  // Lists the rows that run off the main thread, both RunKind::async and RunKind::blocking. A row
  // that is absent from this map is expected to be RunKind::main.
  const std::map<std::string_view, RunKind> async{
      {"check_for_update", RunKind::async},       {"install_pending_update", RunKind::async},
      {"add_stash_item", RunKind::blocking},      {"add_text_to_stash", RunKind::blocking},
      {"estimate_conversion", RunKind::blocking}, {"read_stash_text", RunKind::blocking},
      {"get_native_preview_data_uri", RunKind::blocking}, {"submit_bug_report_to_browser", RunKind::blocking},
      // the archive and the metadata rewrite keep the main thread free
      {"zip_stash_items", RunKind::blocking},     {"strip_metadata_from_stash_item", RunKind::blocking},
      // putting files back copies them
      {"release_stash_item", RunKind::blocking},
  };
  std::set<std::string_view> names;
  for (const auto& row : command_table()) {
    SCOPED_TRACE(row.name);
    // insert reports false for a name already in the set, so a duplicate row fails here under its
    // own name and not just in the total below.
    EXPECT_TRUE(names.insert(row.name).second);
    // The bounds fit the present names exactly: can_undo has 8 characters and
    // strip_metadata_from_stash_item has 30. A shorter or longer name needs a new bound.
    EXPECT_GE(row.name.size(), 8u);
    EXPECT_LE(row.name.size(), 30u);
    EXPECT_EQ(row.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos);
    const auto it = async.find(row.name);
    EXPECT_EQ(row.runs, it == async.end() ? RunKind::main : it->second);
    EXPECT_NE(row.body, nullptr);
  }
  // Counts distinct names, so a row added or dropped without updating this number fails.
  EXPECT_EQ(names.size(), 44u);
}

// Every row, called with an empty object from inside the process: a main-thread row replies on
// the main thread before the router returns; the others reply from their task. Rows with keyed
// arguments refuse the empty object naming their first key.
TEST_F(Commands, EveryRowRunsWhereItsKindSays) {
  for (const auto& row : command_table()) {
    SCOPED_TRACE(row.name);
    // The responder's lambda holds its own reference to the promise, so a reply that arrives after
    // the test has given up still has somewhere to go.
    auto done = std::make_shared<std::promise<std::pair<bool, shell::CommandReply>>>();
    auto future = done->get_future();
    shell::CommandInvocation inv{std::string(row.name), std::nullopt, {}, {}};
    inv.responder = shell::Responder(
        [done, app = *app](shell::CommandReply r) { done->set_value({app.on_main_thread(), std::move(r)}); });
    app->invoke(std::move(inv));
    // This has to be an ASSERT: the get() below would block forever on a row that does not reply.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto [on_main, reply] = future.get();
    // Blocking and async rows are treated alike here: both must reply from a thread other than the
    // main one.
    EXPECT_EQ(on_main, row.runs == RunKind::main);
    // An empty first key marks a row without keyed arguments. Keys are looked up in table order,
    // so with an empty object the first one is the one reported.
    if (!row.keys[0].key.empty()) {
      EXPECT_EQ(testing::reply_text(reply), fmt::format("err command {} missing required key {}", row.name, row.keys[0].key));
    } else {
      // What a keyless row answers depends on the row, so this asks just that the router found it.
      EXPECT_NE(testing::reply_text(reply), fmt::format("err Command {} not found", row.name));
    }
  }
}

// A fragment without outer braces: the cases put it after an ids member and close the object
// themselves.
constexpr const char* kImageOptions = R"("options":{"type":"image","format":"png","quality":80,"maxDimension":null})";

TEST_F(Commands, ArgumentsAreTakenByTheirRules) {
  struct Case {
    std::string name;
    std::string args;  // page text, or the raw body when `bytes`
    bool bytes;
    // Without a value the call carries no window and no grant applies. With {} as arguments,
    // remove_stash_item then gets as far as the missing id, whereas from main it is refused before
    // that.
    std::optional<std::string> window;
    std::string reply;
  };
  // The cases share one fixture and run in order. Late rows still expect an empty stash and
  // nothing to undo, so a row that adds an item would break those after it. Numbers sit on the
  // edge of their type: 2147483648 is one more than the largest i32. Where two arguments are bad,
  // the earlier key is reported: a doubled id wins over a delta of 1.5.
  const std::vector<Case> cases = {
      {"Get_stash_items", "{}", false, {}, "err Command Get_stash_items not found"},
      {"get_stash_items ", "{}", false, {}, "err Command get_stash_items  not found"},
      {"", "{}", false, {}, "err Command  not found"},
      {"get_stash_items", "{}", false, {}, "ok []"},
      {"open_file_path", R"({"path":5})", false, {},
       "err invalid args `path` for command `open_file_path`: invalid type: integer `5`, expected a string"},
      {"open_quick_preview", R"({"itemid":"a"})", false, {}, "err command open_quick_preview missing required key itemId"},
      {"reorder_stash_item", R"({"id":"x","delta":-1})", false, {}, "ok null"},
      {"reorder_stash_item", R"({"id":"x","delta":2147483648})", false, {},
       "err invalid args `delta` for command `reorder_stash_item`: invalid value: integer `2147483648`, expected i32"},
      {"get_native_preview_data_uri", R"({"path":"p","targetPx":768.0})", false, {},
       "err invalid args `targetPx` for command `get_native_preview_data_uri`: invalid type: floating point `768.0`, expected u32"},
      {"get_native_preview_data_uri", R"({"path":".","targetPx":768})", false, {}, "err path outside staging root"},
      {"read_stash_text", R"({"path":"p","maxBytes":-1})", false, {},
       "err invalid args `maxBytes` for command `read_stash_text`: invalid value: integer `-1`, expected u64"},
      {"convert_stash_items", std::string(R"({"ids":[],)") + kImageOptions + "}", false, {}, "err No items to convert"},
      {"convert_stash_items", std::string(R"({"ids":["a",1],)") + kImageOptions + "}", false, {},
       "err invalid args `ids` for command `convert_stash_items`: [1]: invalid type: integer `1`, expected a string"},
      {"submit_bug_report_to_browser", R"({"args":{"includeSystemInfo":true,"includePrefs":true}})", false, {},
       "err invalid args `args` for command `submit_bug_report_to_browser`: missing field `includeLogs`"},
      {"update_preferences", R"({"prefs":null})", false, {}, "err invalid args `prefs` for command `update_preferences`: invalid type: null, expected struct Preferences"},
      {"can_undo", "\x01\x02", true, {}, "ok false"},
      {"remove_stash_item", "\x01\x02", true, {},
       "err command remove_stash_item expected a value for key id but the IPC call used a bytes payload"},
      {"remove_stash_item", "{}", false, {}, "err command remove_stash_item missing required key id"},
      {"remove_stash_item", "[]", false, {}, "err command remove_stash_item missing required key id"},
      {"remove_stash_item", R"({"id":"none","unused":[1,2]})", false, {}, "ok null"},
      {"remove_stash_item", R"({"id":"a","id":"b"})", false, {},
       "err invalid args `id` for command `remove_stash_item`: duplicate field `id`"},
      {"update_preferences", R"({"prefs":{"general":{"theme":"dark","theme":"light"}}})", false, {},
       "err invalid args `prefs` for command `update_preferences`: duplicate field `theme`"},
      {"select_all_stash", R"({"selected":"yes"})", false, {},
       "err invalid args `selected` for command `select_all_stash`: invalid type: string \"yes\", expected a boolean"},
      {"select_all_stash", R"({"selected":true,"selected":true})", false, {}, "err invalid args `selected` for command `select_all_stash`: duplicate field `selected`"},
      {"reorder_stash_item", R"({"id":"x","id":"x","delta":1.5})", false, {}, "err invalid args `id` for command `reorder_stash_item`: duplicate field `id`"},
      {"open_stash_folder", R"({"anything":[1]})", false, {}, "ok null"},
      // Grants: the name is matched first, then the window, then the arguments.
      {"Can_undo", "{}", false, "notifications", "err Command Can_undo not found"},
      {"can_undo", "{}", false, "notifications", "err command can_undo is not allowed from window notifications"},
      {"remove_stash_item", "{}", false, "main", "err command remove_stash_item is not allowed from window main"},
      {"get_preferences", "{}", false, "settings", "err command get_preferences is not allowed from window settings"},
      {"get_stash_items", "{}", false, "quick-preview", "ok []"},
      {"open_file_path", R"({"path":5})", false, "stash-search", "err invalid args `path` for command `open_file_path`: invalid type: integer `5`, expected a string"},
      {"can_undo", "{}", false, "main", "ok false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args + " " + c.window.value_or("(none)"));
    // call_bytes takes no window, so a window set on a bytes case would have no effect.
    EXPECT_EQ(c.bytes ? call_bytes(c.name, c.args) : call(c.name, c.args, c.window), c.reply);
  }
}

TEST_F(Commands, EachWindowCallsOnlyItsGrants) {
  // The number of commands granted to each window label. The dock has none, so it may call
  // nothing.
  const std::map<std::string, std::size_t> expected_counts{
      {"main", 21}, {"notifications", 2}, {"stash-search", 5}, {"quick-preview", 5}, {"dock", 0}};
  for (const auto& [label, count] : expected_counts) {
    SCOPED_TRACE(label);
    EXPECT_EQ(window_grants(label).size(), count);
    // A grant is a plain name, so this catches one left behind after its command was renamed or
    // removed.
    for (auto name : window_grants(label)) EXPECT_NE(find_command(name), nullptr) << name;
  }
  // Gives clear_stash something to destroy, so a refusal that came too late would show in the
  // stash size below.
  ASSERT_TRUE(state->stash->add_text("keep me").has_value());
  // Drops what adding the text recorded, leaving the checks at the end to see just the refused
  // calls.
  clear_records();
  // The label other is not among the windows counted above and stands for one that has no grants.
  for (const auto& label : {"notifications", "quick-preview", "other"}) {
    SCOPED_TRACE(label);
    for (const char* name : {"clear_stash", "remove_stash_item", "show_drop_zone", "clear_notification_history"}) {
      EXPECT_EQ(call(name, R"({"id":"x"})", label), fmt::format("err command {} is not allowed from window {}", name, label));
    }
  }
  // The error text alone would not prove that the bodies stayed idle. The item is still there, and
  // neither an event nor a dock post was made.
  EXPECT_EQ(state->stash->snapshot()->size(), 1u);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(dock->posts().empty());
}

}  // namespace
}  // namespace quorvantel::commands
