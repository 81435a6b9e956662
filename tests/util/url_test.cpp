// The address reader agrees with a browser's on hostile addresses: the table holds what Node's
// URL made of each (tests/fixtures/url/make_table.mjs).

#include "util/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace quorvantel::util {
namespace {

TEST(Url, AgreesWithABrowserOnHostileAddresses) {
  std::ifstream in(std::string(QV_FIXTURES_DIR) + "/url/hostile.json", std::ios::binary);
  ASSERT_TRUE(in) << "table missing";
  const auto table = nlohmann::json::parse(in);
  ASSERT_GT(table.size(), 100u);
  for (const auto& row : table) {
    const std::string input = row["input"];
    auto url = parse_url(input);
    // Node reads every scheme; ours only http and https.
    const std::string href = row["href"].is_null() ? "" : row["href"].get<std::string>();
    const bool web = href.starts_with("http:") || href.starts_with("https:");
    if (!web) {
      EXPECT_FALSE(url) << input << " gave " << url->href();
    } else {
      ASSERT_TRUE(url) << input << ": " << url.error();
      EXPECT_EQ(url->href(), href) << input;
    }
  }
}

TEST(Url, PartsAndOrigin) {
  auto url = parse_url("https://u:p@Example.COM:8443/a?b#c");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "u");
  EXPECT_EQ(url->password, "p");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/a");
  EXPECT_EQ(url->query, "b");
  EXPECT_EQ(url->fragment, "c");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
}

TEST(Url, HostsOutsideAsciiAreRefused) {
  auto url = parse_url("https://ex\xc3\xa4mple.com/");
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "host with characters outside ASCII");
}

}  // namespace
}  // namespace quorvantel::util
