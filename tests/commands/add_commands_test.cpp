/*
 * Runs the two commands that add to the stash through the router and checks four traces of each
 * call: the reply, the log lines, the events sent to pages and the posts to the dock. Failures
 * after the arguments are read still answer "ok null", so the other traces tell them apart. A
 * refused path logs a warning and announces nothing, a path the stash cannot stage logs no warning
 * but is announced, and a job that throws logs a line and announces nothing. Only arguments that
 * cannot be read give an "err" reply.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "commands/command_fixture.hpp"
#include "commands/open_path.hpp"
#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "support/eventually.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class AddCommands : public testing::Commands {
 protected:
  std::string path_args(const std::filesystem::path& p) {
    std::string out = R"({"path":)";
    json::append_string(out, platform::path_to_utf8(p));
    return out + "}";
  }
  // The temporary stream is closed at the end of its statement, so the text is on disk before the
  // path is returned.
  std::filesystem::path write(std::string_view name, std::string_view text) {
    const auto p = dir.path() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p;
  }
  // Keeps warnings and errors alike, in the order logged, so a test that expects one line also
  // proves that no other was written at either level.
  std::vector<std::string> warn_lines(const log::Capture& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records()) {
      if (r.level == log::Level::warn || r.level == log::Level::error) out.push_back(r.message);
    }
    return out;
  }
};

TEST_F(AddCommands, RefusedPathsAnswerNullWithOneWarnLineAndNothingElse) {
  struct Case {
    std::string args;
    std::string line;  // after "add_stash_item: rejected path: "
  };
  // The second case sends a JSON escape that decodes to a real NUL inside the path; the third is
  // one byte over the limit, the shortest path that must be refused for length.
  const std::vector<Case> cases = {
      {path_args(dir.path() / "nothing-here"), "Path not accessible: *"},
      {R"({"path":"a\u0000b"})", "Path contains NUL"},
      {R"({"path":")" + std::string(kMaxOpenPathBytes + 1, 'x') + R"("})", "Path is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Events and posts are cumulative, so each case starts from empty records.
    clear_records();
    log::Capture capture;
    EXPECT_EQ(call("add_stash_item", c.args), "ok null");
    const auto lines = warn_lines(capture);
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected = "add_stash_item: rejected path: " + c.line;
    // A trailing star means that only the text before it is compared, because the system's own
    // error wording follows. The other lines must match in full.
    if (expected.ends_with('*')) {
      EXPECT_THAT(lines[0], StartsWith(expected.substr(0, expected.size() - 1)));
    } else {
      EXPECT_EQ(lines[0], expected);
    }
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(dock->posts().empty());
  }
}

// The staged copy is always a copy, even when drops move; dot segments name the canonical file.
TEST_F(AddCommands, StagesTheCanonicalPathAndKeepsTheUsersFile) {
  auto prefs = *state->preferences->get();
  prefs.dropZone.dragInMode = preferences::DragInMode::move;
  state->preferences->replace(prefs);
  const auto file = write("in/notes.txt", "hello");
  // The "sub" folder has to exist, since the file system resolves ".." through it:
  // in/sub/.././notes.txt then names in/notes.txt.
  std::filesystem::create_directories(dir.path() / "in" / "sub");
  const auto dotted = dir.path() / "in" / "sub" / ".." / "." / "notes.txt";
  const auto reply = call("add_stash_item", path_args(dotted));
  ASSERT_THAT(reply, StartsWith("ok {"));
  const auto snapshot = state->stash->snapshot();
  ASSERT_EQ(snapshot->size(), 1u);
  const auto& item = snapshot->front();
  EXPECT_EQ(reply, "ok " + json::to_json(item));
  // The expected path is resolved as well, because the temporary folder may itself lie behind a
  // symbolic link.
  EXPECT_EQ(item.path, platform::path_to_utf8(platform::real_path(file).value()));
  EXPECT_EQ(item.name, "notes.txt");
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_THAT(events(), ElementsAre(StartsWith("stash-changed [{")));
  ASSERT_EQ(dock->posts().size(), 1u);
  EXPECT_EQ(dock->posts()[0].message, modules::native_dock::WM_DOCK_REFRESH);
}

// A folder that holds the staging root passes the check, but the stash refuses it.
TEST_F(AddCommands, APathTheStashCannotStageStillAnnouncesTheList) {
  log::Capture capture;
  // The missing warning shows that the path check let the folder through; the empty list in the
  // event shows that nothing was staged.
  EXPECT_EQ(call("add_stash_item", path_args(folders.app_data)), "ok null");
  EXPECT_TRUE(warn_lines(capture).empty());
  EXPECT_THAT(events(), ElementsAre("stash-changed []"));
  EXPECT_EQ(dock->posts().size(), 1u);
}

TEST_F(AddCommands, TwoAtOnceStageTwoItems) {
  const auto a = write("a.txt", "a"), b = write("b.txt", "b");
  // The async policy forces a separate thread for each call, so the two adds can really overlap; a
  // deferred one would run only inside get().
  auto first = std::async(std::launch::async, [&] { return call("add_stash_item", path_args(a)); });
  auto second = std::async(std::launch::async, [&] { return call("add_stash_item", path_args(b)); });
  EXPECT_THAT(first.get(), StartsWith("ok {"));
  EXPECT_THAT(second.get(), StartsWith("ok {"));
  EXPECT_EQ(state->stash->snapshot()->size(), 2u);
  // A change made while the other is being told is told by the announcer's thread, after its
  // call has returned.
  ASSERT_TRUE(quorvantel::testing::eventually([&] { return events().size() >= 2 && dock->posts().size() >= 2; }));
  const auto evs = events();
  ASSERT_EQ(evs.size(), 2u);
  // The later snapshot lists both.
  auto both = [](const std::string& e) { return e.find("a.txt") != std::string::npos && e.find("b.txt") != std::string::npos; };
  // Either event may be the one with both names, so the test does not depend on the order in which
  // they were recorded.
  EXPECT_TRUE(both(evs[0]) || both(evs[1]));
  EXPECT_EQ(dock->posts().size(), 2u);
}

TEST_F(AddCommands, TextIsStagedAsIsAndEmptyTextToo) {
  EXPECT_THAT(call("add_text_to_stash", R"({"content":""})"), StartsWith("ok {"));
  // In a raw literal the \n stays two characters, so it reaches the parser as a JSON escape and
  // becomes a newline there.
  EXPECT_THAT(call("add_text_to_stash", R"({"content":"line one\nline two"})"), StartsWith("ok {"));
  EXPECT_EQ(state->stash->snapshot()->size(), 2u);
  EXPECT_EQ(events().size(), 2u);
  // Refused while the arguments are read, which is why this is an "err" and not the null of a
  // failed add.
  EXPECT_EQ(call("add_text_to_stash", R"({"content":5})"),
            "err invalid args `content` for command `add_text_to_stash`: invalid type: integer `5`, expected a string");
}

// The change listener runs inside the add; one that throws ends the job by an exception.
TEST_F(AddCommands, AJobThatThrowsAnswersNullWithAnErrorLineAndNoEvent) {
  // Installed in place of the stash's listener, so both commands below meet the same exception.
  state->stash->set_change_listener(std::make_shared<const std::function<void(std::span<const state::StashItem>, std::uint64_t)>>(
      [](std::span<const state::StashItem>, std::uint64_t) { throw std::runtime_error("listener broke"); }));
  const auto file = write("c.txt", "c");
  clear_records();
  log::Capture capture;
  EXPECT_EQ(call("add_stash_item", path_args(file)), "ok null");
  EXPECT_EQ(call("add_text_to_stash", R"({"content":"x"})"), "ok null");
  EXPECT_THAT(warn_lines(capture),
              ElementsAre("add_stash_item: stage worker join failed: ended by an exception: listener broke",
                          "add_text_to_stash: stage worker join failed: ended by an exception: listener broke"));
  // The exception leaves the add before the announcement, so neither the pages nor the dock hear
  // of it.
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(dock->posts().empty());
}

}  // namespace
}  // namespace quorvantel::commands
