/*
 * Checks the commands that hand a path, a link or text to the desktop: reveal, copy path, share,
 * email and open. The fixture's shell_actions records each request in order and can be told to
 * fail one by name, so the tests read both the reply and what reached the desktop. Opening a path
 * has its own rules, tried here with real files, a link and spellings that climb out of the
 * staging root. Two helpers, percent_encode and path_key, are tested directly.
 */
#include "commands/shell_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "commands/open_path.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"
#include "support/links.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Builds stash items and the JSON arguments that the commands take.
class ShellActionCommands : public testing::Commands {
 protected:
  // An absent path and an empty one are different inputs: std::nullopt and "" lead to different
  // replies below.
  state::StashItem item(std::string id, std::optional<std::string> path, std::optional<std::string> staged,
                        std::string name = "report final.pdf") {
    state::StashItem i;
    i.id = std::move(id);
    i.name = std::move(name);
    i.path = std::move(path);
    i.stagedPath = std::move(staged);
    return i;
  }
  // Goes through the real stash, so the returned path names a file that exists under the staging
  // root.
  std::string staged_file(std::string_view text) { return *state->stash->add_text(text).value().stagedPath; }
  // The id is pasted in without escaping, so it must not contain quotes or backslashes.
  std::string id_arg(std::string_view id) { return R"({"id":")" + std::string(id) + R"("})"; }
  // The path goes through to_json, which escapes the backslashes of a Windows path. The opening of
  // the object is then inserted in front of the quoted string.
  std::string path_arg(const std::filesystem::path& p) {
    return json::to_json(platform::path_to_utf8(p)).insert(0, R"({"path":)") + "}";
  }
};

TEST_F(ShellActionCommands, ItemActionsUseTheStagedCopyFirstAndNameTheirEmptyPaths) {
  // These paths do not exist on disk. The commands under test pass them on without looking.
  state->stash->load_items({item("both", "/src/a.txt", "/staged/a.txt"), item("source", "/src/b.txt", std::nullopt),
                            item("none", std::nullopt, std::nullopt), item("empty", std::nullopt, "")},
                           false);
  struct Case {
    // An empty recorded means that the shell must not be called at all.
    std::string command, id, reply, recorded;
  };
  // The item called empty has a staged path of no characters. Reveal, share and email refuse it,
  // each in its own words, but copying succeeds and puts an empty string on the clipboard. The
  // item called none has neither path and is refused even for copying.
  const std::vector<Case> cases = {
      {"reveal_stash_item", "both", "ok null", "reveal /staged/a.txt"},
      {"copy_stash_item_path", "both", "ok null", "clipboard /staged/a.txt"},
      {"share_stash_item", "both", "ok null", "reveal /staged/a.txt"},
      {"reveal_stash_item", "source", "ok null", "reveal /src/b.txt"},
      {"reveal_stash_item", "missing", "err no such stash item", ""},
      {"copy_stash_item_path", "none", "err stash item has no path", ""},
      {"reveal_stash_item", "empty", "err no staged path to reveal", ""},
      {"share_stash_item", "empty", "err no staged path to share", ""},
      {"email_stash_item", "empty", "err no staged path to email", ""},
      {"copy_stash_item_path", "empty", "ok null", "clipboard "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.id);
    // Calls pile up across cases, so they are cleared to make calls[0] belong to this one.
    shell_actions.clear();
    EXPECT_EQ(call(c.command, id_arg(c.id)), c.reply);
    const auto calls = shell_actions.calls();
    if (c.recorded.empty()) {
      EXPECT_THAT(calls, IsEmpty());
    } else {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls[0], c.recorded);
    }
  }
}

TEST_F(ShellActionCommands, PercentEncodingKeepsOnlyTheUnreservedBytes) {
  // Encoding works byte by byte with upper-case hex digits: the space in "a b/c" is 0x20 and the
  // slash 0x2F, giving a%20b%2Fc, and a two-byte UTF-8 letter becomes two escapes, %C3%A9.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a b/c", "a%20b%2Fc"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"line\nC:\\x", "line%0AC%3A%5Cx"},
      {"\xC3\xA9", "%C3%A9"},
      {"", ""},
      {"100%&?=#", "100%25%26%3F%3D%23"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

TEST_F(ShellActionCommands, AnEmailDraftNamesTheFileThenRevealsItAndSaysHow) {
  state->stash->load_items({item("a", std::nullopt, "/staged/report final.pdf")}, false);
  clear_records();
  EXPECT_EQ(call("email_stash_item", id_arg("a")), "ok null");
  // Uses the same encoder and text as the command, so rewording the drag line needs no edit here.
  // The encoding itself is pinned by the test above.
  const std::string body = percent_encode("Attached: /staged/report final.pdf\n\n" +
                                          std::string(shell_texts().email_drag_line));
  // ElementsAre also fixes the order: the draft opens before the file is revealed. The subject
  // comes from the item's name, the body from its staged path.
  EXPECT_THAT(shell_actions.calls(),
              ElementsAre("open_url mailto:?subject=Sharing%20report%20final.pdf&body=" + body,
                          "reveal /staged/report final.pdf"));
  const auto evs = events();
  ASSERT_FALSE(evs.empty());
  EXPECT_THAT(evs[0], HasSubstr("\"Email draft opened\""));
}

TEST_F(ShellActionCommands, AFailedDraftNeitherRevealsNorToasts) {
  state->stash->load_items({item("a", std::nullopt, "/staged/x.pdf")}, false);
  clear_records();
  shell_actions.fail("open_url", "no mail program");
  EXPECT_EQ(call("email_stash_item", id_arg("a")), "err open mail draft failed: no mail program");
  // A failing action is still recorded, so the one entry is the attempt itself and no reveal
  // follows it.
  EXPECT_THAT(shell_actions.calls(), ElementsAre(HasSubstr("open_url mailto:")));
  EXPECT_THAT(events(), IsEmpty());
}

TEST_F(ShellActionCommands, ShareToastsOnlyAfterTheReveal) {
  state->stash->load_items({item("a", std::nullopt, "/staged/x.pdf")}, false);
  clear_records();
  EXPECT_EQ(call("share_stash_item", id_arg("a")), "ok null");
  auto evs = events();
  ASSERT_FALSE(evs.empty());
  EXPECT_THAT(evs[0], HasSubstr(std::string(shell_texts().share_title)));
  // Removes the first toast, so that the empty check below speaks for the failed share.
  clear_records();
  shell_actions.fail("reveal", "reveal failed: nobody");
  // The reveal error is passed on as it is, whereas the mail error gets a prefix.
  EXPECT_EQ(call("share_stash_item", id_arg("a")), "err reveal failed: nobody");
  EXPECT_THAT(events(), IsEmpty());
}

TEST_F(ShellActionCommands, OpenFilePathOpensOnlyWhatTheStashHolds) {
  const auto staged = staged_file("staged text");
  const auto outside = dir.path() / "outside";
  std::filesystem::create_directories(outside);
  const auto source = outside / "source.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // command looks at it.
  std::ofstream(source) << "s";
  const auto stranger = outside / "stranger.txt";
  std::ofstream(stranger) << "x";
  // Has no staged copy, so its source path is what makes source.txt openable. The file
  // stranger.txt beside it stays refused: an item admits its file, not the folder.
  state::StashItem from_source = item("src", platform::path_to_utf8(source), std::nullopt, "source.txt");
  // Starts from the current list so that the item staged above is kept when the list is loaded
  // again.
  auto current = *state->stash->snapshot();
  current.push_back(from_source);
  state->stash->load_items(current, false);
  const auto root = modules::augment::staging::staging_root();
  // Belongs to no item, and opens because it lies under the staging root.
  const auto loose = root / "loose.txt";
  std::ofstream(loose) << "l";

  struct Case {
    std::filesystem::path path;
    bool opens;
  };
  // The last path begins with the root but climbs out through its parents, so comparing the text
  // of the prefix would let it through.
  const std::vector<Case> cases = {
      {platform::path_from_utf8(staged), true},
      {source, true},
      {loose, true},
      {root, true},
      {stranger, false},
      {root / ".." / ".." / "outside" / "stranger.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::path_to_utf8(c.path));
    shell_actions.clear();
    const auto reply = call("open_file_path", path_arg(c.path));
    if (c.opens) {
      EXPECT_EQ(reply, "ok null");
      ASSERT_EQ(shell_actions.calls().size(), 1u);
      EXPECT_THAT(shell_actions.calls()[0], ::testing::StartsWith("open_path "));
    } else {
      // The refusal repeats the path as it was asked for, with its dots, not the resolved one.
      EXPECT_EQ(reply, "err Path is not in the stash: " + platform::path_to_utf8(c.path));
      EXPECT_THAT(shell_actions.calls(), IsEmpty());
    }
  }
}

TEST_F(ShellActionCommands, ALinkInsideTheRootPointingOutIsRefused) {
  const auto outside = dir.path() / "elsewhere";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "secret.txt") << "x";
  // By its spelling the path lies inside the root, but its target does not, so links have to be
  // followed before the comparison.
  const auto link = modules::augment::staging::staging_root() / "way-out";
  QV_ASSERT_LINK(testing::make_dir_link(outside, link));
  EXPECT_EQ(call("open_file_path", path_arg(link / "secret.txt")),
            "err Path is not in the stash: " + platform::path_to_utf8(link / "secret.txt"));
  EXPECT_THAT(shell_actions.calls(), IsEmpty());
}

TEST_F(ShellActionCommands, ShellFailuresAreTheReply) {
  const auto staged = staged_file("x");
  // A failure set here stays in force: both the file and the folder command below run into this
  // one.
  shell_actions.fail("open_path", "no handler");
  shell_actions.fail("open_url", "no browser");
  EXPECT_EQ(call("open_file_path", path_arg(platform::path_from_utf8(staged))), "err open failed: no handler");
  EXPECT_EQ(call("open_stash_folder"), "err open failed: no handler");
  EXPECT_EQ(call("open_roadmap_url"), "err open failed: no browser");
  EXPECT_THAT(shell_actions.calls().back(), "open_url https://app.quorvantel.example/roadmap");
}

TEST_F(ShellActionCommands, TheOpenChecksComeFirst) {
  // One byte over the limit. No such file exists either, so this reply also shows that the length
  // is checked before the disk is.
  EXPECT_EQ(call("open_file_path", R"({"path":")" + std::string(kMaxOpenPathBytes + 1, 'a') + R"("})"),
            "err Path is too long");
  // The JSON escape decodes to a real zero byte inside the path.
  EXPECT_EQ(call("open_file_path", R"({"path":"a\u0000b"})"), "err Path contains NUL");
  EXPECT_THAT(call("open_file_path", path_arg(dir.path() / "missing")), ::testing::StartsWith("err Path not accessible: "));
  EXPECT_THAT(shell_actions.calls(), IsEmpty());
}

// The comparison keys of Windows paths, whatever target runs the test.
TEST(OpenPathKeys, LongPrefixesGoAndAsciiLettersFold) {
  // The long-path prefix is dropped, and its UNC form becomes two backslashes, so both spellings
  // of a path yield one key. Folding touches ASCII letters alone: in the last case T becomes t
  // while the bytes C3 89 stay as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\\\\?\\C:\\Windows", "c:\\windows"},
      {"\\\\?\\C:\\WINDOWS\\System32\\x.dll", "c:\\windows\\system32\\x.dll"},
      {"\\\\?\\UNC\\Server\\Share\\F.txt", "\\\\server\\share\\f.txt"},
      {"D:\\Windows\\x.txt", "d:\\windows\\x.txt"},
      {"C:\\\xC3\x89T\xC3\x89", "c:\\\xC3\x89t\xC3\x89"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(path_key(in), out) << in;
}

}  // namespace
}  // namespace quorvantel::commands
