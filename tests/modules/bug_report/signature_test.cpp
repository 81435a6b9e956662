// The canonical text's fixed rules and the signature's form.

#include "modules/bug_report/signature.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quorvantel::modules::bug_report {
namespace {

// Fills both optional parts, so the canonical text has nested objects to sort, and puts a tab,
// line break, quotes and a non-ASCII character in the logs to exercise the escaping. appVersion is
// not set here, yet the expected text carries QV_VERSION, so it comes from the struct's default.
BugReport full_report() {
  BugReport r;
  r.osPlatform = "win32";
  r.osVersion = "10 (19045) (kernel 19045)";
  r.systemInfo = SystemInfo{"x86_64", 16308, 2, "de-DE"};
  // Positional, in the order theme, reducedMotion, stashSlotLimit, stashTtlHours, hideBehavior,
  // stashItemCount; the canonical text sorts them differently.
  r.prefs = PrefsSummary{"dark", false, 20, 24, "autoHide", 3};
  r.logs = "line\tone\n\"two\" …";
  return r;
}

TEST(CanonicalJson, OrdersKeysByBytesAndEscapesOnlyWhatJsonNeeds) {
  const std::string text = canonical_json(json::to_json_value(full_report()));
  EXPECT_EQ(text,
            "{\"appVersion\":\"" QV_VERSION "\",\"logs\":\"line\\tone\\n\\\"two\\\" …\",\"osPlatform\":\"win32\","
            "\"osVersion\":\"10 (19045) (kernel 19045)\","
            "\"prefs\":{\"hideBehavior\":\"autoHide\",\"reducedMotion\":false,\"stashItemCount\":3,"
            "\"stashSlotLimit\":20,\"stashTtlHours\":24,\"theme\":\"dark\"},"
            "\"systemInfo\":{\"cpuArch\":\"x86_64\",\"locale\":\"de-DE\",\"ramMb\":16308,\"screenCount\":2}}");
}

TEST(CanonicalJson, ScalarsAndEmptyContainers) {
  struct Case {
    json::Value v;
    const char* text;
  };
  // The largest 64-bit value would lose digits if it went through a double. Infinity has no JSON
  // form and becomes null. In the last row "B" (0x42) sorts before "a" (0x61), at each depth,
  // while array elements keep their order.
  const Case cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {-42, "-42"},
      {std::uint64_t{18446744073709551615u}, "18446744073709551615"},
      {0.5, "0.5"},
      {std::numeric_limits<double>::infinity(), "null"},
      {json::Value::array(), "[]"},
      {json::Value::object(), "{}"},
      {"a/b\x01\x7f", "\"a/b\\u0001\x7f\""},
      {json::Value::parse(R"({"b":1,"B":2,"a":[3,{"z":null,"Z":true}]})"), R"({"B":2,"a":[3,{"Z":true,"z":null}],"b":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonical_json(c.v), c.text);
}

// An unset optional part loses its key altogether instead of showing as null, in the canonical
// text and in the plain JSON alike.
TEST(CanonicalJson, AbsentPartsAreLeftOut) {
  BugReport r;
  r.osPlatform = "linux";
  r.osVersion = "unknown";
  EXPECT_EQ(canonical_json(json::to_json_value(r)),
            "{\"appVersion\":\"" QV_VERSION "\",\"osPlatform\":\"linux\",\"osVersion\":\"unknown\"}");
  EXPECT_EQ(json::to_json(r), "{\"appVersion\":\"" QV_VERSION "\",\"osPlatform\":\"linux\",\"osVersion\":\"unknown\"}");
  EXPECT_EQ(json::to_json(PrefsSummary{}), "{}");
}

TEST(Signature, FreshNonceAndTagEachTimeInTheirForms) {
  std::set<std::string> nonces, tags;
  for (int i = 0; i < 20; ++i) {
    auto s = sign_payload(full_report(), "quorvantel-bug-proof-v1-2026", "1a2b3c4d");
    ASSERT_TRUE(s) << s.error();
    // 32 characters of this alphabet carry 24 bytes; the 64 hex digits of the tag carry 32.
    EXPECT_EQ(s->nonce.size(), 32u);
    EXPECT_EQ(s->nonce.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(s->hmac.size(), 64u);
    EXPECT_EQ(s->hmac.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The bound holds only for milliseconds: a count in seconds would be about a thousand times
    // too small.
    EXPECT_GT(s->timestamp, 1'700'000'000'000u);
    // The tag is that of its own parts.
    auto again = signature_hmac(s->timestamp, s->nonce, canonical_json(json::to_json_value(full_report())),
                                "quorvantel-bug-proof-v1-2026", "1a2b3c4d");
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, s->hmac);
    nonces.insert(s->nonce);
    tags.insert(s->hmac);
  }
  // A set drops duplicates, so a single repeated nonce or tag in the 20 rounds would leave 19. The
  // body is the same each round.
  EXPECT_EQ(nonces.size(), 20u);
  EXPECT_EQ(tags.size(), 20u);
}

// Timestamp, nonce and body stay fixed while one character of the last argument or of the label
// changes, so a different result can come only from that argument.
TEST(Signature, KeyDependsOnLabelAndTag) {
  const auto a = signature_hmac(1, "n", "{}", "quorvantel-bug-proof-v1-2026", "1a2b3c4d");
  const auto b = signature_hmac(1, "n", "{}", "quorvantel-bug-proof-v1-2026", "1a2b3c4e");
  const auto c = signature_hmac(1, "n", "{}", "quorvantel-bug-proof-v1-2027", "1a2b3c4d");
  ASSERT_TRUE(a && b && c);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
}

TEST(Signature, Base64UrlHasNoPaddingOrUnsafeCharacters) {
  // The bits of fb ff bf split into the 6-bit groups 62, 63, 62, 63, the two values whose
  // characters differ from plain Base64. A lone "a" would normally end in two padding signs.
  EXPECT_EQ(base64url(std::string("\xfb\xff\xbf", 3)), "-_-_");
  EXPECT_EQ(base64url("a"), "YQ");
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
