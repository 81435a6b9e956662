/*
 * Tests the preview and search windows and the reads that supply preview content. The window tests
 * run a command, let the loop settle, and compare the backend's recorded operations and the
 * window's properties, which shows whether a window was built, raised, hidden or closed. The read
 * tests write files in and around the staging root and check the byte limit, the decoding and the
 * refusal of outside paths. One test checks the pixel arithmetic of unpremultiply() alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "commands/command_fixture.hpp"
#include "commands/preview_reads.hpp"
#include "commands/settings_commands.hpp"
#include "commands/windows.hpp"
#include "modules/augment/staging/staging.hpp"
#include "platform/names.hpp"

namespace quorvantel::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class OnDemandWindows : public testing::Commands {
 protected:
  // Syncs the loop first so that queued window work is recorded. It then keeps lines such as "hide
  // quick-preview" that end in the label, and drops event deliveries.
  std::vector<std::string> window_ops(std::string_view label) {
    loop->sync();
    std::vector<std::string> out;
    for (const auto& line : rec->calls()) {
      if (line.ends_with(" " + std::string(label)) && !line.starts_with("deliver")) out.push_back(line);
    }
    return out;
  }
  // The id goes into the JSON unescaped, so a test id must not hold quotes or backslashes.
  std::string preview(std::string_view id) { return call("open_quick_preview", R"({"itemId":")" + std::string(id) + R"("})"); }
};

// The preview window outlives a close request, which just hides it. A later preview reuses it: the
// new id arrives as an event and the URL keeps the first id, so the page must follow the event and
// not its address.
TEST_F(OnDemandWindows, ThePreviewIsBuiltOnceWithItsSettingsAndHiddenOnClose) {
  EXPECT_EQ(preview("abc-1_Z"), "ok null");
  auto window = app->window("quick-preview");
  ASSERT_TRUE(window);
  const auto props = window->props().value();
  EXPECT_EQ(props.url, "index.html#preview/abc-1_Z");
  EXPECT_EQ(props.title, "Quorvantel Preview");
  EXPECT_EQ(props.inner_size, (shell::LogicalSize{720, 540}));
  EXPECT_EQ(props.min_inner_size, (shell::LogicalSize{360, 280}));

  rec->request_close("quick-preview");
  loop->sync();
  ASSERT_TRUE(app->window("quick-preview")) << "a close only hides the preview";
  EXPECT_THAT(window_ops("quick-preview"), ElementsAre("create quick-preview", "hide quick-preview"));

  clear_records();
  EXPECT_EQ(preview("next"), "ok null");
  EXPECT_THAT(delivered("quick-preview"), ElementsAre("quick-preview-show \"next\""));
  // The same single line in the full event list shows that no other window was told.
  EXPECT_THAT(events(), ElementsAre("quick-preview-show \"next\""));
  EXPECT_THAT(window_ops("quick-preview"),
              ElementsAre("unminimize quick-preview", "show quick-preview", "set_focus quick-preview"));
  EXPECT_EQ(app->window("quick-preview")->props()->url, "index.html#preview/abc-1_Z");
}

// An id has 1 to 64 characters, and dots, slashes, spaces and non-ASCII bytes are refused. 65
// letters fail while 64 pass. No window may exist after the refusals.
TEST_F(OnDemandWindows, PreviewIdsAreCheckedBeforeAnythingIsBuilt) {
  for (const std::string& bad : std::vector<std::string>{"", std::string(65, 'a'), "a.b", "a/b", "a b", "\xC3\xA9"}) {
    EXPECT_EQ(preview(bad), "err invalid item id") << bad;
  }
  EXPECT_FALSE(app->window("quick-preview"));
  EXPECT_EQ(preview(std::string(64, 'a')), "ok null");
}

TEST_F(OnDemandWindows, AFailedPreviewBuildSaysSo) {
  // Makes the backend refuse to create the window with this label.
  rec->fail_label = "quick-preview";
  EXPECT_EQ(preview("x"), "err quick-preview window build: refused by the test");
}

// Unlike the preview, a search window created on demand is really closed. A second open while it
// exists shows and focuses it; an open after the close creates a new one.
TEST_F(OnDemandWindows, TheSearchIsRaisedWhileOpenAndRebuiltAfterAClose) {
  EXPECT_EQ(call("open_stash_search"), "ok null");
  const auto props = app->window("stash-search")->props().value();
  EXPECT_EQ(props.url, "index.html#search");
  EXPECT_EQ(props.title, "Quorvantel Search");
  EXPECT_EQ(props.inner_size, (shell::LogicalSize{560, 440}));
  EXPECT_FALSE(props.min_inner_size);
  EXPECT_EQ(call("open_stash_search"), "ok null");
  rec->request_close("stash-search");
  loop->sync();
  EXPECT_FALSE(app->window("stash-search"));
  EXPECT_EQ(call("open_stash_search"), "ok null");
  EXPECT_THAT(window_ops("stash-search"), ElementsAre("create stash-search", "show stash-search", "set_focus stash-search",
                                                      "close stash-search", "create stash-search"));
}

// Windows made ahead exist hidden and already drawn, so opening the search shows one and doesn't
// create it. Closing it destroys the window and at once makes a new hidden one.
TEST_F(OnDemandWindows, PagesMadeAheadStayHiddenAndAClosedSearchIsMadeAgain) {
  make_stash_windows_ahead(*app);
  loop->sync();
  for (const auto* label : {"stash-search", "quick-preview"}) {
    ASSERT_TRUE(app->window(label)) << label;
    EXPECT_FALSE(app->window(label)->props()->visible) << label;
    EXPECT_TRUE(app->window(label)->props()->draw_ahead) << label;
  }
  // No item is known yet, so the id part of the address is empty.
  EXPECT_EQ(app->window("quick-preview")->props()->url, "index.html#preview/");

  EXPECT_EQ(call("open_stash_search"), "ok null");
  // The first round closes a window that was shown, the second its hidden replacement. Both must
  // be followed by a fresh hidden window.
  for (int close = 0; close < 2; ++close) {
    rec->request_close("stash-search");
    loop->sync();
    ASSERT_TRUE(app->window("stash-search")) << "close " << close;
    EXPECT_FALSE(app->window("stash-search")->props()->visible);
    EXPECT_TRUE(app->window("stash-search")->props()->draw_ahead);
  }
  EXPECT_EQ(call("open_stash_search"), "ok null");
  EXPECT_THAT(window_ops("stash-search"),
              ElementsAre("create stash-search", "show stash-search", "set_focus stash-search", "close stash-search",
                          "create stash-search", "close stash-search", "create stash-search", "show stash-search",
                          "set_focus stash-search"));
}

class PreviewReads : public testing::Commands {
 protected:
  std::filesystem::path root = modules::augment::staging::staging_root();
  // Binary mode keeps the bytes exactly as given, with no newline translation, so the limits can
  // be counted in bytes.
  std::filesystem::path file(std::string_view name, std::string_view bytes) {
    const auto p = root / "item" / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // The path is encoded as JSON because Windows paths contain backslashes.
  std::string read(const std::filesystem::path& p, std::uint64_t max) {
    return call("read_stash_text", R"({"path":)" + json::to_json(platform::path_to_utf8(p)) + R"(,"maxBytes":)" +
                                       std::to_string(max) + "}");
  }
};

// Bytes that are not valid UTF-8 come back as U+FFFD, written EF BF BD. The limit counts bytes in
// the file, not in the reply: the first file has 10, so a limit of 9 loses just the final "e". In
// the second, a limit of 2 splits the two-byte character after "h" and leaves one replacement
// character.
TEST_F(PreviewReads, TextIsReadToTheLimitAndDecodedLeniently) {
  const auto latin1 = file("latin1.txt", "caf\xE9 cr\xE8me");
  const auto utf8 = file("utf8.txt", "h\xC3\xA9llo");
  struct Case {
    std::filesystem::path path;
    std::uint64_t max;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {latin1, 100, "ok \"caf\xEF\xBF\xBD cr\xEF\xBF\xBDme\""},
      {latin1, 9, "ok \"caf\xEF\xBF\xBD cr\xEF\xBF\xBDm\""},
      {utf8, 0, "ok \"\""},
      {utf8, 2, "ok \"h\xEF\xBF\xBD\""},  // a character cut at the limit
      {utf8, 6, "ok \"h\xC3\xA9llo\""},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.path, c.max), c.reply) << c.max;
}

TEST_F(PreviewReads, AtMostFiveMebibytesComeBack) {
  // Twice the cap, and plain letters that need no escaping, so the length of the reply gives the
  // number of bytes read.
  const auto big = file("big.txt", std::string(10 * 1024 * 1024, 'a'));
  const auto reply = read(big, std::uint64_t{1} << 40);
  EXPECT_EQ(reply.size(), 3 + 2 + kMaxTextReadBytes);  // "ok " and the quotes
}

TEST_F(PreviewReads, OnlyPathsUnderTheRootAreRead) {
  const auto inside = file("a.txt", "a");
  const auto outside = dir.path() / "b.txt";
  std::ofstream(outside) << "b";
  // The sibling's path begins with the root's full text, so comparing strings without regard to
  // folder boundaries would wrongly accept it.
  const auto sibling = root.parent_path() / (root.filename().string() + "-other");
  std::filesystem::create_directories(sibling);
  std::ofstream(sibling / "c.txt") << "c";
  EXPECT_EQ(read(outside, 10), "err path outside staging root");
  // From "item", three steps up end two levels above the root, though the path as written starts
  // inside it.
  EXPECT_EQ(read(root / "item" / ".." / ".." / ".." / "b.txt", 10), "err path outside staging root");
  EXPECT_EQ(read(sibling / "c.txt", 10), "err path outside staging root");
  // A missing file fails while its path is being resolved, so it gets a different error from an
  // outside path.
  EXPECT_THAT(read(root / "missing.txt", 10), StartsWith("err path canonicalize: "));
  EXPECT_EQ(read(inside, 10), "ok \"a\"");
  // The native preview command keeps to the same root as the text reads.
  EXPECT_THAT(call("get_native_preview_data_uri",
                   R"({"path":)" + json::to_json(platform::path_to_utf8(outside)) + R"(,"targetPx":0})"),
              "err path outside staging root");
}

// Each colour becomes colour * 255 / alpha, rounded and capped at 255. With alpha 128, 128 gives
// 255 and 64 gives 127.5, so 128. Full alpha changes nothing, and alpha 0 yields black without a
// division. With alpha 1, 255 would give 65025 and is capped.
TEST(Unpremultiply, TranslucentPixelsKeepTheirColour) {
  std::vector<std::uint8_t> px = {128, 64, 0, 128, 10, 20, 30, 255, 9, 9, 9, 0, 255, 255, 255, 1};
  unpremultiply(px);
  EXPECT_THAT(px, ElementsAre(255, 128, 0, 128, 10, 20, 30, 255, 0, 0, 0, 0, 255, 255, 255, 1));
}

TEST_F(PreviewReads, AFileWithoutAPictureHasNoPreview) {
  // wine's thumbnail provider draws something for any file.
  if (app_platform_name() == "windows") GTEST_SKIP() << "the system's thumbnailer answers for every file";
  // Sixty-four identical bytes form no picture, so the command must answer with an error and not
  // an empty preview.
  const auto text = file("plain.bin", std::string(64, '\x01'));
  EXPECT_EQ(call("get_native_preview_data_uri",
                 R"({"path":)" + json::to_json(platform::path_to_utf8(text)) + R"(,"targetPx":5000})"),
            "err no preview available");
}

}  // namespace
}  // namespace quorvantel::commands
