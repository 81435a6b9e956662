// Collecting a report: the locale and OS version rules, the log tail, the settings summary.

#include "modules/bug_report/collect.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/temp_dir.hpp"

namespace quorvantel::modules::bug_report {
namespace {

// A variable that is set but empty still ends the search, so the result can be an empty string.
// "C" comes back only when none of the three is set.
TEST(BugReportLocale, FirstSetVariableInItsOrderThenTrimmed) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Env env;
    std::string expected;
  };
  // The encoding is cut at the dot and "_" becomes "-", but "@euro" stays. The limit counts
  // characters: "abcdefghij_klmnopqrs" keeps 10 letters, the hyphen and 5 more letters, and
  // sixteen "é" stay whole although they take 32 bytes.
  const Case cases[] = {
      {"none set", {}, "C"},
      {"LANG with an encoding", {{"LANG", "de_DE.UTF-8"}}, "de-DE"},
      {"LANG empty wins", {{"LANG", ""}, {"LC_ALL", "fr_FR.UTF-8"}}, ""},
      {"LANG over LC_ALL", {{"LANG", "en_GB"}, {"LC_ALL", "fr_FR"}}, "en-GB"},
      {"LC_ALL then", {{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "it_IT"}}, "fr-FR"},
      {"LC_MESSAGES last", {{"LC_MESSAGES", "it_IT@euro"}}, "it-IT@euro"},
      {"not Unicode counts as unset", {{"LANG", "de_DE\xff"}, {"LC_ALL", "pt_BR"}}, "pt-BR"},
      {"cut to 16 characters", {{"LANG", "abcdefghij_klmnopqrs"}}, "abcdefghij-klmno"},
      {"characters, not bytes", {{"LANG", "ééééééééééééééééé"}}, "éééééééééééééééé"},
  };
  for (const auto& c : cases) {
    // Absent gives nullopt and empty gives "", a difference the "LANG empty wins" case depends on.
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(detect_locale_from(lookup), c.expected) << c.what;
  }
}

TEST(BugReportOsVersion, JoinsWhatIsKnown) {
  EXPECT_EQ(os_version_text({"10 (19045)", "19045"}), "10 (19045) (kernel 19045)");
  EXPECT_EQ(os_version_text({"Debian GNU/Linux 12", ""}), "Debian GNU/Linux 12");
  EXPECT_EQ(os_version_text({"", "6.1.0"}), "6.1.0");
  EXPECT_EQ(os_version_text({"", ""}), "unknown");
  // The cut to 128 comes after joining, so a long name pushes the kernel part out entirely.
  EXPECT_EQ(os_version_text({std::string(200, 'x'), "1"}), std::string(128, 'x'));
  EXPECT_FALSE(os_version_string().empty());
}

class LogTail : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes) {
    const auto p = dir / "quorvantel.log";
    testing::write(p, bytes);
    return p;
  }
  testing::TempDir dir;
};

TEST_F(LogTail, ShortLogLosesOnlyItsFirstLine) {
  std::string text = "first line of the log is here\nsecond line, a little longer\nthird and last line....\n";
  // The three lines take 83 bytes, so 17 dots follow the last line feed. That unfinished last line
  // must survive.
  text.resize(100, '.');
  auto tail = read_log_tail(write(text), kLogTailBytes);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(*tail, text.substr(text.find('\n') + 1));
}

TEST_F(LogTail, WithoutALineFeedTheWholeTextStays) {
  auto tail = read_log_tail(write("no line feed at all"), kLogTailBytes);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, "no line feed at all");
}

TEST_F(LogTail, LargeLogGivesAtMostTheTailWithoutItsCutLine) {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += "line " + std::to_string(i) + " of the big log\n";
  auto tail = read_log_tail(write(text), kLogTailBytes);
  ASSERT_TRUE(tail);
  // Strictly less, because the first line goes together with its line feed. Lines here have at
  // most 26 bytes, so a loss of 40 or more would mean that more than the cut line went.
  EXPECT_LT(tail->size(), kLogTailBytes);
  EXPECT_TRUE(text.ends_with(*tail));
  EXPECT_TRUE(tail->starts_with("line "));
  // What the cut removed is less than one line.
  EXPECT_LT(kLogTailBytes - tail->size(), 40u);
}

TEST_F(LogTail, CutInsideACharacterIsDroppedWithTheFirstLine) {
  // The cut falls on the second byte of "é": the tail starts with a broken sequence.
  std::string text = "é" + std::string(kLogTailBytes - 2, 'a') + "\nlast line ü\n";
  text = "xx" + text;  // 2 more bytes before
  // The text is 16 bytes longer than kLogTailBytes, so this limit skips 3 bytes: "xx" and the
  // first byte of "é".
  auto tail = read_log_tail(write(text), kLogTailBytes + 13);
  ASSERT_TRUE(tail);
  EXPECT_EQ(*tail, "last line ü\n");
  // With no line feed the stray byte can't go with a first line, so it becomes U+FFFD. The literal
  // is split because "abc" would otherwise be read as more hex digits.
  auto raw = read_log_tail(write("\x80" "abc"), kLogTailBytes);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, "\xEF\xBF\xBD" "abc");
}

TEST_F(LogTail, MissingFileIsAnError) {
  auto tail = read_log_tail(dir / "none.log", kLogTailBytes);
  ASSERT_FALSE(tail);
  EXPECT_TRUE(tail.error().starts_with("open: ")) << tail.error();
}

TEST(BugReportSummary, FiveSettingsAndTheStashLength) {
  auto prefs = preferences::Preferences::defaults();
  prefs.general.theme = preferences::ThemeMode::dark;
  prefs.general.reducedMotion = true;
  prefs.general.stashSlotLimit = 7;
  prefs.general.stashTtlHours = 0;
  prefs.dropZone.hideBehavior = preferences::HideBehavior::peek;
  // Only the low 32 bits of the count are kept: 4294967301 becomes 5.
  EXPECT_EQ(json::to_json(summarise_prefs(prefs, (1ull << 32) + 5)),
            R"({"theme":"dark","reducedMotion":true,"stashSlotLimit":7,"stashTtlHours":0,"hideBehavior":"peek","stashItemCount":5})");
}

TEST(BugReportPreview, CountsMarkersOfTheFinalText) {
  BugReport r;
  r.osPlatform = "linux";
  r.osVersion = "x";
  r.systemInfo = SystemInfo{};
  r.prefs = PrefsSummary{};
  // Two addresses are replaced and one marker is already there, so the count of 3 comes from the
  // markers in the text, not from the replacements made.
  r.logs = redact_log_text("a@b.co then c@d.org and an old [redacted: X]");
  const auto p = preview_of(r);
  EXPECT_EQ(p.logRedactionCount, 3u);
  // The 60 characters are 28 before the version, 27 after it and 5 for the version, so the figure
  // depends on the length of QV_VERSION.
  EXPECT_EQ(json::to_json(p).substr(0, 60),
            std::string(R"({"mandatory":{"appVersion":")") + QV_VERSION + R"(","osPlatform":"linux","osV)");
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
