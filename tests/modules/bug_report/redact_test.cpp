// The log redaction: every row, the private address ranges, the machine's own names and
// folders in their many spellings, and hostile input that must neither crash nor leak.

#include "modules/bug_report/redact.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvantel::modules::bug_report {
namespace {

struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

void check_all(const std::vector<Case>& cases, const RedactionContext& context) {
  for (const auto& c : cases) {
    EXPECT_EQ(redact_log_text(c.input, context), c.expected) << c.what << "\n  input: " << c.input;
  }
}

TEST(Redaction, FixedRowsMaskTheirValuesAndKeepTheWordsAround) {
  check_all(
      {
          {"empty", "", ""},
          {"nothing to mask", "dock: shown at 10:33:44.246 on modules::tray", "dock: shown at 10:33:44.246 on modules::tray"},
          {"aws key", "key AKIAIOSFODNN7EXAMPLE used", "key [redacted: AWS_ACCESS_KEY] used"},
          {"aws key too short", "key AKIAIOSFODNN7EXAMPL used", "key AKIAIOSFODNN7EXAMPL used"},
          {"github token", "t=ghp_" + std::string(36, 'a') + " end", "t=[redacted: GITHUB_TOKEN] end"},
          {"github token 35 chars", "t=ghp_" + std::string(35, 'a') + " end", "t=ghp_" + std::string(35, 'a') + " end"},
          {"bearer with 20", "auth: Bearer abcdefghij0123456789 ok", "auth: [redacted: BEARER_TOKEN] ok"},
          {"bearer with 19", "auth: Bearer abcdefghij012345678 ok", "auth: Bearer abcdefghij012345678 ok"},
          {"lower-case bearer", "bearer\tabcdefghij0123456789xyz", "[redacted: BEARER_TOKEN]"},
          {"jwt", "jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U x",
           "jwt [redacted: JWT] x"},
          {"e-mail", "sent to bob.smith+tag@mail.example.com today", "sent to [redacted: EMAIL] today"},
          {"two e-mails", "a@b.co and c@d.org", "[redacted: EMAIL] and [redacted: EMAIL]"},
          {"single-label host", "user@localhost", "user@localhost"},
          {"windows profile path", "open C:\\Users\\bob\\Documents\\a.txt failed",
           "open [redacted: USER_PATH_WIN] failed"},
          {"windows path stops at a quote", "\"C:\\Users\\bob\\x\" done", "\"[redacted: USER_PATH_WIN]\" done"},
          {"linux home path", "read /home/alice/.config/x.json: denied", "read [redacted: USER_PATH_LINUX] denied"},
          {"mac home path", "at /Users/carol/Library/Logs next", "at [redacted: USER_PATH_MAC] next"},
          {"public ipv4", "peer 203.0.113.7 closed", "peer [redacted: IPV4_PUBLIC] closed"},
          {"five numbers", "v 1.2.3.4.5", "v [redacted: IPV4_PUBLIC].5"},
          {"windows build text", "os 10.0.19045.1234", "os 10.0.19045.1234"},
          {"groups above 255", "x 300.1.1.1", "x [redacted: IPV4_PUBLIC]"},
          {"values on their own lines", "mail a@b.co\npeer 203.0.113.7\n10.0.0.1 at 10:33:44.246\n",
           "mail [redacted: EMAIL]\npeer [redacted: IPV4_PUBLIC]\n10.0.0.1 at 10:33:44.246\n"},
          {"bearer token on the next line", "auth: Bearer\n  abcdefghij0123456789 ok\nnext",
           "auth: [redacted: BEARER_TOKEN] ok\nnext"},
          {"bearer token after blank lines", "Bearer \r\n\n\tabcdefghij0123456789", "[redacted: BEARER_TOKEN]"},
          {"bearer word ends the text's line, short word next", "x Bearer\nshort\n", "x Bearer\nshort\n"},
      },
      {});
}

TEST(Redaction, PrivateAndLoopbackAddressesStay) {
  for (const char* kept : {"127.0.0.1", "10.1.2.3", "192.168.0.5", "169.254.3.4", "172.16.0.1", "172.31.255.255",
                           "0.0.0.0"}) {
    EXPECT_EQ(redact_log_text(std::string("to ") + kept + " ok"), std::string("to ") + kept + " ok") << kept;
  }
  for (const char* masked : {"172.32.0.1", "172.15.0.1", "8.8.8.8", "192.169.0.1"}) {
    EXPECT_EQ(redact_log_text(std::string("to ") + masked + " ok"), "to [redacted: IPV4_PUBLIC] ok") << masked;
  }
}

TEST(Redaction, MendedLeaksAreMasked) {
  RedactionContext ctx;
  ctx.home_folders = {"C:\\Users\\John Smith", "/home/tester one"};
  ctx.user_names = {"JSmith"};
  check_all(
      {
          {"home with a space", "log C:\\Users\\John Smith\\AppData\\x.log end", "log [redacted: HOME_FOLDER] end"},
          {"home, forward slashes", "log C:/Users/John Smith/AppData end", "log [redacted: HOME_FOLDER] end"},
          {"home, JSON-escaped", R"({"p":"C:\\Users\\John Smith\\AppData\\x"})", R"({"p":"[redacted: HOME_FOLDER]"})"},
          {"home, other case", "c:\\users\\john smith\\x", "[redacted: HOME_FOLDER]"},
          {"linux home with a space", "cd /home/tester one/docs now", "cd [redacted: HOME_FOLDER] now"},
          {"home itself", "home is /home/tester one", "home is [redacted: HOME_FOLDER]"},
          {"home and name on two lines", "C:\\Users\\John Smith\\x\njsmith\n", "[redacted: HOME_FOLDER]\n[redacted: USER_NAME]\n"},
          {"other folder of the same start", "/home/tester oneself/x", "[redacted: USER_PATH_LINUX] oneself/x"},
          {"users in lower case", "c:\\users\\bob\\x.txt y", "[redacted: USER_PATH_WIN] y"},
          {"USERS in upper case", "D:\\USERS\\bob z", "[redacted: USER_PATH_WIN] z"},
          {"users with a long s, which folds to s", "C:\\Uſers\\bob z", "[redacted: USER_PATH_WIN] z"},
          {"doubled backslashes", R"("C:\\Users\\bob\\a.txt")", R"("[redacted: USER_PATH_WIN]")"},
          {"forward slashes", "C:/Users/bob/a.txt y", "[redacted: USER_PATH_WIN] y"},
          {"non-ASCII linux user", "/home/jürgen/notes.md ok", "[redacted: USER_PATH_LINUX] ok"},
          {"non-ASCII mac user", "/Users/zoë/x ok", "[redacted: USER_PATH_MAC] ok"},
          {"account name", "login jsmith ok; JSMITH again", "login [redacted: USER_NAME] ok; [redacted: USER_NAME] again"},
          {"account name inside a word", "jsmiths xjsmith", "jsmiths xjsmith"},
          {"non-ASCII e-mail", "to jürgen@münchen.example.de.", "to [redacted: EMAIL]."},
          {"e-mail, non-ASCII first", "x ürsula@example.com y", "x [redacted: EMAIL] y"},
          {"percent-encoded at", "?to=bob%40example.com&x=1", "?to=[redacted: EMAIL]&x=1"},
          {"public ipv6", "peer 2001:db8::8a2e:370:7334 up", "peer [redacted: IPV6_PUBLIC] up"},
          {"public ipv6 full", "2607:f8b0:4005:0805:0000:0000:0000:200e", "[redacted: IPV6_PUBLIC]"},
          {"ipv6 with zone", "[2001:db8::1%eth0]:443", "[[redacted: IPV6_PUBLIC]]:443"},
          {"ipv6 with ipv4 tail", "64:ff9b::10.0.0.1 x", "[redacted: IPV6_PUBLIC] x"},
          {"mapped public ipv4", "::ffff:203.0.113.9", "::ffff:[redacted: IPV4_PUBLIC]"},
          {"loopback ipv6", "bind ::1 and ::", "bind ::1 and ::"},
          {"link-local", "fe80::1c2a:3bff:fe4d:5e6f%wlan0", "fe80::1c2a:3bff:fe4d:5e6f%wlan0"},
          {"unique local", "fd12:3456:789a::1", "fd12:3456:789a::1"},
          {"times", "[2026-12-15 10:33:44.246] 10:33:44 x", "[2026-12-15 10:33:44.246] 10:33:44 x"},
          {"module paths", "quorvantel_lib::modules::tray: ok", "quorvantel_lib::modules::tray: ok"},
          {"mac address", "aa:bb:cc:dd:ee:ff", "aa:bb:cc:dd:ee:ff"},
      },
      ctx);
}

TEST(Redaction, ShortOrUnusableContextValuesAreIgnored) {
  RedactionContext ctx;
  ctx.home_folders = {"/", "C:\\", "", "/ab"};
  ctx.user_names = {"al", "", std::string("\xff\xfe")};
  const std::string line = "al went to / and C:\\ and /ab/x";
  EXPECT_EQ(redact_log_text(line, ctx), line);
}

TEST(Redaction, InvalidUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(redact_log_text(std::string("a\xff") + "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Redaction, PathologicalLinesComeBackWithoutLeaks) {
  constexpr std::size_t kLine = 256 * 1024;
  const std::vector<std::string> lines = {
      std::string(kLine, 'a'),
      std::string(kLine, '.') + "@x",
      [] {
        std::string s;
        while (s.size() < kLine) s += "a.";
        return s + "@";
      }(),
      "C:\\Users\\" + std::string(kLine, '\\'),
      std::string(kLine, ':'),
      [] {
        std::string s;
        while (s.size() < kLine) s += "1.";
        return s;
      }(),
      "Bearer " + std::string(kLine, 'a') + "=",
      [] {
        std::string s;
        while (s.size() < kLine) s += "%40a";
        return s;
      }(),
  };
  RedactionContext ctx;
  ctx.home_folders = {"/home/someone"};
  ctx.user_names = {"someone"};
  for (const auto& line : lines) {
    const std::string out = redact_log_text(line + " bob@example.com", ctx);
    EXPECT_EQ(out.find("bob@example.com"), std::string::npos) << line.substr(0, 40);
  }
}

// A path of very many segments outruns the matcher's depth bound: from there on nothing is
// passed on unscanned, while the lines before keep their own masking.
TEST(Redaction, TextAMatcherBoundStoppedIsMaskedToTheEnd) {
  std::string deep = "open x C:\\Users\\bob";
  for (int i = 0; i < 20000; ++i) deep += "\\a";
  const std::string text = "seen at 203.0.113.9\n" + deep + " for bob@example.com\nlast line 198.51.100.4 jo@x.org\n";
  EXPECT_EQ(redact_log_text(text), "seen at [redacted: IPV4_PUBLIC]\n[redacted: UNSCANNED]");
}

TEST(Redaction, MarkersAreCountedWithoutOverlap) {
  EXPECT_EQ(count_redaction_markers(""), 0u);
  EXPECT_EQ(count_redaction_markers(redact_log_text("a@b.co and c@d.org")), 2u);
  EXPECT_EQ(count_redaction_markers("[redacted: [redacted: X]"), 2u);
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
