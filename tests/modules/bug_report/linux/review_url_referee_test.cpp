// The host a review address names, as our URL reader gives it and as Node's URL (the browser's
// rules) gives it: the check is only as good as their agreement.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/image_tools.hpp"
#include "support/temp_dir.hpp"
#include "util/url.hpp"

namespace quorvantel::util {
namespace {

// One address per line in (JSON-quoted, so tabs and line breaks survive), one line out:
// the host and "@" when the address holds userinfo, or "!" when it is refused.
constexpr const char* kReferee = R"(const fs = require("fs");
for (const line of fs.readFileSync(process.argv[1], "utf8").split("\n")) {
  if (line === "") continue;
  let out = "!";
  try {
    const u = new URL(JSON.parse(line));
    if (u.protocol === "http:" || u.protocol === "https:") out = u.hostname + (u.username || u.password ? " @" : "");
  } catch {}
  process.stdout.write(out + "\n");
}
)";

std::string json_quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

TEST(ReviewUrlReferee, HostsAreThoseNodesUrlGives) {
  // The web build needs Node as well, so a build tree has it.
  if (!test::has_tool("node")) GTEST_SKIP() << "node not on PATH";
  const std::vector<std::string> urls = {
      "https://app.quorvantel.example/r/abc?x=1",
      "https://APP.Quorvantel.EXAMPLE/r",
      "https://evil.example@app.quorvantel.example/r",
      "https://app.quorvantel.example@evil.example/r",
      "https://@app.quorvantel.example/r",
      "https://a:b@app.quorvantel.example/r",
      "https://evil.example\\@app.quorvantel.example/r",
      "https://app.quorvantel.example\\r",
      "https:\\\\app.quorvantel.example\\r",
      "https:app.quorvantel.example/r",
      "https:///app.quorvantel.example/r",
      "https://app.quorvantel.example.evil.example/r",
      "https://app.quorvantel.example./r",
      "https://%61pp.quorvantel.example/r",
      "https://app.quorvantel.ex\nample/r",
      "https://app.quorvantel.example\t/r",
      "  https://app.quorvantel.example/r ",
      "https://app.quorvantel.example:443/r",
      "https://127.0.0.1:8443/r",
      "https://2130706433/r",
      "https://0x7f.0.0.1/r",
      "https://0177.0.0.1/r",
      "https://127.1/r",
      "https://0x7f000001/r",
      "https://127.0.0.1./r",
      "https://127.0.0.256/r",
      "https://[::1]/r",
      "https://[0:0::1]/r",
      "https://[::ffff:127.0.0.1]/r",
      "http://localhost:3000/r",
      "https://LOCALHOST/r",
      "https://app.quorvantel.example#@evil.example",
      "https://app.quorvantel.example?@evil.example",
      "https://",
      "/r/abc",
  };
  const quorvantel::testing::TempDir dir;
  const std::string file = dir.file("urls.txt");
  {
    std::ofstream out(file);
    for (const auto& u : urls) out << json_quoted(u) << "\n";
  }
  auto r = test::run_command(std::string("node -e ") + test::quoted(kReferee) + " " + test::quoted(file) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream lines(r.output);
  for (const auto& u : urls) {
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected)) << r.output;
    const auto parsed = parse_url(u);
    const std::string ours =
        parsed ? parsed->host + (parsed->username.empty() && parsed->password.empty() ? "" : " @") : "!";
    EXPECT_EQ(ours, expected) << json_quoted(u);
  }
}

}  // namespace
}  // namespace quorvantel::util
