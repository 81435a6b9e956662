// The canonical text and the signature against Python's json and hmac modules, the referees a
// server would use to check them.

#include <gtest/gtest.h>

#include <random>

#include "json/value.hpp"
#include "modules/bug_report/signature.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::modules::bug_report {
namespace {

using test::quoted;
using test::run_command;

// Standard error is merged into the output, so a traceback shows up in the failure text. It also
// means that anything Python prints there becomes part of the compared result.
std::string python(const std::string& script, const std::string& input_file) {
  auto r = run_command(std::string(QV_PYTHON3) + " -c " + quoted(script) + " " + quoted(input_file) + " 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

// One value per line in, one canonical text per line out.
constexpr const char* kCanonical = R"(import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    v = json.loads(line)
    sys.stdout.write(json.dumps(v, sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n")
)";

// Strings drawn from what logs and payloads hold: controls, quotes, backslashes, solidus,
// ellipsis, non-ASCII letters and astral characters.
std::string random_text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "a", "Z", "0", " ", "\"", "\\", "/", "\n", "\t", "\r", "\b", "\f", std::string(1, '\x01'), "\x1f", "\x7f",
      "…", "é", "ü", "中", "😀", "[redacted: EMAIL]", "\u2028", "osPlatform", "osVersion"};
  // Both bounds are inclusive, hence the -1. A length of 0 is possible, so empty strings occur as
  // values and as keys.
  std::uniform_int_distribution<std::size_t> len(0, 12), pick(0, pieces.size() - 1);
  std::string s;
  for (std::size_t i = len(rng); i > 0; --i) s += pieces[pick(rng)];
  return s;
}

json::Value random_value(std::mt19937& rng, int depth) {
  // Below depth 2 only kinds 0 to 4 are drawn, which are all scalars. This ends the recursion: an
  // array at depth 2 can hold no further array or object.
  std::uniform_int_distribution<int> kind(0, depth > 2 ? 4 : 6);
  switch (kind(rng)) {
    case 0: return nullptr;
    case 1: return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
    // The range goes past 32 bits, so a narrowed integer would show.
    case 2: return std::uniform_int_distribution<std::int64_t>(-5'000'000'000, 5'000'000'000)(rng);
    case 3: {
      // These have short decimal spellings without an exponent. 120.0 must keep its ".0", or
      // Python would read an integer and write "120".
      static const double floats[] = {0.5, -2.25, 120.0, 3.14159, 0.001};
      return floats[std::uniform_int_distribution<int>(0, 4)(rng)];
    }
    case 4: return random_text(rng);
    case 5: {
      json::Value a = json::Value::array();
      for (int i = std::uniform_int_distribution<int>(0, 4)(rng); i > 0; --i) a.push_back(random_value(rng, depth + 1));
      return a;
    }
    default: {
      json::Value o = json::Value::object();
      // A key drawn twice overwrites its earlier value, so an object may end up with fewer members
      // than draws and neither side sees duplicates.
      for (int i = std::uniform_int_distribution<int>(0, 5)(rng); i > 0; --i) o[random_text(rng)] = random_value(rng, depth + 1);
      return o;
    }
  }
}

TEST(CanonicalJsonReferee, EqualsPythonsSortedCompactDumps) {
  test::ScratchDir dir;
  // A fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 rng(20261215);
  std::string input, expected;
  for (int round = 0; round < 200; ++round) {
    json::Value v = json::Value::object();
    for (int i = 0; i < 6; ++i) v[random_text(rng)] = random_value(rng, 0);
    // Python gets the ordinary dump, not the canonical text, so it has to do the sorting and
    // escaping itself. Its key order by code point is the same as the byte order of UTF-8.
    input += json::dump(v) + "\n";  // line feeds inside strings are escaped
    expected += canonical_json(v) + "\n";
  }
  const std::string file = dir.file("values.jsonl");
  test::write_bytes(file, std::vector<std::uint8_t>(input.begin(), input.end()));
  EXPECT_EQ(expected, python(kCanonical, file));
}

TEST(SignatureReferee, TagEqualsPythonsHmac) {
  test::ScratchDir dir;
  const std::string canonical = R"({"appVersion":"0.3.1","logs":"a\n\"b\" …","osPlatform":"win32"})";
  const std::string file = dir.file("message.txt");
  // Written as raw bytes because the tag covers the exact payload. The \n in the raw literal is a
  // backslash and an "n", as in JSON text.
  test::write_bytes(file, std::vector<std::uint8_t>(canonical.begin(), canonical.end()));
  constexpr const char* kHmac = R"(import hashlib, hmac, sys
payload = open(sys.argv[1], "rb").read()
key = hashlib.sha256(b"quorvantel-bug-proof-v1-2026" + b":" + b"1a2b3c4d").digest()
msg = b"1765800000123." + b"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX" + b"." + payload
sys.stdout.write(hmac.new(key, msg, hashlib.sha256).hexdigest())
)";
  // Timestamp, nonce, label and install tag are repeated in the script above, so a change to one
  // has to be made in both places. The label and tag form the key; the other two precede the
  // payload in the message, each followed by a dot.
  auto tag = signature_hmac(1765800000123u, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX", canonical,
                            "quorvantel-bug-proof-v1-2026", "1a2b3c4d");
  ASSERT_TRUE(tag) << tag.error();
  EXPECT_EQ(*tag, python(kHmac, file));
}

}  // namespace
}  // namespace quorvantel::modules::bug_report
