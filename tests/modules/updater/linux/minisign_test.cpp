// Signature checks with Debian's minisign as the referee: keys and signatures made by it here,
// and our verdict must equal `minisign -V` on each case.

#include "modules/updater/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/image_tools.hpp"
#include "util/base64.hpp"

namespace quorvantel::modules::updater {
namespace {

using test::quoted;
using test::run_command;

// A file that cannot be opened gives an empty string and no error. Binary mode keeps the bytes
// unchanged on every platform.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so a
// command started next sees all the bytes.
void spill(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// verify_minisign takes the complete text of the key and signature files wrapped in one more layer
// of base64, while the minisign tool reads the plain files.
std::string b64(const std::string& text) {
  return util::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

class MinisignTest : public ::testing::Test {
 protected:
  // Skipping here also skips the test body. Key a is the one verdicts are made with; key b exists
  // to make signatures by a stranger. -W creates keys without a password, so signing does not stop
  // at a prompt.
  void SetUp() override {
    if (!test::has_tool("minisign")) GTEST_SKIP() << "minisign missing";
    for (const char* k : {"a", "b"})
      ASSERT_EQ(run_command("minisign -G -W -f -p " + quoted(dir.file(std::string(k) + ".pub")) + " -s " +
                            quoted(dir.file(std::string(k) + ".sec")))
                    .status,
                0);
    std::string package(60000, '\0');
    // A repeating pattern of byte values: index 37 gives 259 % 256 = 3. At 60000 bytes the package
    // is small enough for a legacy signature to be accepted, unlike the 70000-byte file further
    // down.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 % 256);
    spill(dir.file("pkg"), package);
  }

  // Signs `pkg` with key `key`; legacy gives an "Ed" signature.
  std::string sign(const std::string& key, bool legacy) {
    const std::string sig = dir.file("pkg.minisig");
    // Every call writes to the same signature path, so the text is returned and an earlier result
    // survives the next call. EXPECT is used because ASSERT cannot return from a function with a
    // value.
    EXPECT_EQ(run_command(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " +
                          quoted(dir.file(key + ".sec")) + " -m " + quoted(dir.file("pkg")) + " -x " + quoted(sig) +
                          " -t 'version 9.9.9'")
                  .status,
              0);
    return slurp(sig);
  }

  // Judges the text against key a and whatever pkg holds on disk at that moment, so a changed
  // package has to be written first.
  bool referee(const std::string& sig_text) {
    spill(dir.file("check.minisig"), sig_text);
    return run_command("minisign -V -q -p " + quoted(dir.file("a.pub")) + " -m " + quoted(dir.file("pkg")) + " -x " +
                       quoted(dir.file("check.minisig")))
               .status == 0;
  }

  test::ScratchDir dir;
};

TEST_F(MinisignTest, VerdictEqualsMinisign) {
  const std::string good_ed = sign("a", false);
  const std::string good_legacy = sign("a", true);
  const std::string other_key = sign("b", false);
  std::string changed_comment = good_ed;
  // Both texts have 13 characters and only a digit changes, so the package signature stays good
  // and only the one covering the trusted comment fails.
  changed_comment.replace(changed_comment.find("version 9.9.9"), 13, "version 9.9.8");
  std::string garbled = good_ed;
  // Hits the fifth character of the second line, the one with the signature; an exclamation mark
  // is not in the base64 alphabet.
  garbled[garbled.find('\n') + 5] = '!';

  struct Case {
    const char* what;
    std::string sig;
    bool change_byte;
    const char* reason;  // our refusal, or null
  };
  const Case cases[] = {
      {"good ED", good_ed, false, nullptr},
      {"good legacy Ed", good_legacy, false, nullptr},
      {"one changed byte, ED", good_ed, true, "signature does not match the package"},
      {"one changed byte, Ed", good_legacy, true, "signature does not match the package"},
      {"changed trusted comment", changed_comment, false, "trusted comment signature does not verify"},
      {"another key", other_key, false, "signature was made by another key"},
      {"garbled base64", garbled, false, "signature line is not base64"},
  };
  const std::string pub = b64(slurp(dir.file("a.pub")));
  const std::string original = slurp(dir.file("pkg"));
  for (const auto& c : cases) {
    std::string pkg = original;
    // Flips the lowest bit of one byte: 12345 * 7 % 256 is 143, which becomes 142. Each row starts
    // from a fresh copy of the original.
    if (c.change_byte) pkg[12345] = static_cast<char>(pkg[12345] ^ 1);
    spill(dir.file("pkg"), pkg);
    const bool theirs = referee(c.sig);
    auto ours = verify_minisign(pub, b64(c.sig), dir.file("pkg"));
    // Two separate checks: agreement with the tool, and agreement with the table. Together they
    // also show that the table expects what minisign itself decides.
    EXPECT_EQ(ours.has_value(), theirs) << c.what;
    EXPECT_EQ(ours.has_value(), c.reason == nullptr) << c.what;
    if (!ours && c.reason) {
      EXPECT_TRUE(ours.error().starts_with(c.reason)) << c.what << ": " << ours.error();
    }
  }
  spill(dir.file("pkg"), original);
}

TEST_F(MinisignTest, MalformedInputIsRefusedWithAReason) {
  const std::string sig = sign("a", false);
  const std::string pub = b64(slurp(dir.file("a.pub")));
  // Large enough for our check to refuse a legacy signature, although the tool has just made a
  // genuine one with the right key.
  spill(dir.file("big"), std::string(70000, 'x'));
  ASSERT_EQ(run_command("minisign -S -l -s " + quoted(dir.file("a.sec")) + " -m " + quoted(dir.file("big")) + " -x " +
                        quoted(dir.file("big.minisig")))
                .status,
            0);
  const std::string legacy_big = slurp(dir.file("big.minisig"));
  const std::string truncated = sig.substr(0, sig.find("trusted comment"));
  std::string unknown = sig;
  {
    // "ED" becomes "EX" inside the signature line.
    const auto start = unknown.find('\n') + 1;
    const auto end = unknown.find('\n', start);
    // The first two decoded bytes name the algorithm. Changing one byte keeps the length, so the
    // encoded line fits back in its place and the other lines are untouched.
    auto raw = *util::base64_decode_strict(unknown.substr(start, end - start));
    raw[1] = 'X';
    unknown.replace(start, end - start, b64(raw));
  }
  struct Case {
    const char* what;
    // Both go to verify_minisign exactly as given, so a row can also hold text that is not base64.
    std::string key, sig;
    std::filesystem::path file;
    const char* reason;
  };
  // Each row spoils one input and keeps the others usable, so the reason has to point at that
  // input. The short key is valid base64, but its four characters with one padding sign hold just
  // two bytes.
  const Case cases[] = {
      {"key not base64", "%%%%", b64(sig), dir.file("pkg"), "public key is not base64"},
      {"signature not base64", pub, "@@@@", dir.file("pkg"), "signature is not base64"},
      {"truncated signature file", pub, b64(truncated), dir.file("pkg"), "signature is not a minisign signature"},
      {"unknown algorithm", pub, b64(unknown), dir.file("pkg"), "unknown signature algorithm"},
      {"key of the wrong length", b64("untrusted comment: x\nRWQ=\n"), b64(sig), dir.file("pkg"),
       "public key has the wrong length"},
      {"missing package", pub, b64(sig), dir.file("absent"), "cannot read the package"},
      {"legacy signature over a large file", pub, b64(legacy_big), dir.file("big"), "legacy Ed signature over a file"},
  };
  for (const auto& c : cases) {
    auto r = verify_minisign(c.key, c.sig, c.file);
    ASSERT_FALSE(r) << c.what;
    // Only the start is compared, so details may follow the reason.
    EXPECT_TRUE(r.error().starts_with(c.reason)) << c.what << ": " << r.error();
  }
}

}  // namespace
}  // namespace quorvantel::modules::updater
