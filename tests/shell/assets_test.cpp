// The embedded web build: every entry against the built file, the served answers, the policy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_context.hpp"
#include "shell/assets.hpp"
#include "util/base64.hpp"

#include <gcrypt.h>

namespace quorvantel::shell {
namespace {

// A file that can't be opened reads as an empty string, not an error, so a wrong path shows up in
// the callers as a content mismatch. Binary mode keeps line endings as they are on disk, which a
// byte-for-byte comparison needs.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string sha256_base64(const std::string& bytes) {
  unsigned char digest[32];
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, bytes.data(), bytes.size());
  return util::base64_encode(std::span<const unsigned char>(digest, 32));
}

// Finds the first entry whose path ends with the given text, because built file names are not
// spelled out here. The pointer refers into the embedded table; null means no such entry, and
// callers assert on that before using it.
const AssetEntry* entry_ending(std::string_view end) {
  for (const auto& e : embedded_assets().entries) {
    if (e.path.ends_with(end)) return &e;
  }
  return nullptr;
}

TEST(EmbeddedAssets, EveryEntryDecompressesToItsBuiltFile) {
  const auto& table = embedded_assets();
  ASSERT_GE(table.entries.size(), 3u);
  for (const auto& entry : table.entries) {
    auto bytes = asset_bytes(table, entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    EXPECT_EQ(*bytes, read_file(std::string(QV_WEB_DIST_DIR) + std::string(entry.path))) << entry.path;
    // Compression may add a little to a tiny or incompressible file: up to 15 bytes over the
    // original size still passes.
    EXPECT_LT(entry.compressed.size(), entry.size + 16) << entry.path;
  }
}

TEST(EmbeddedAssets, TheStoredHashIsThatOfTheDecompressedScript) {
  // The script the page names; the other scripts of the build are chunks it imports.
  auto page = asset_bytes(embedded_assets(), "/index.html");
  ASSERT_TRUE(page);
  const auto tag = page->find("<script");
  ASSERT_NE(tag, std::string::npos);
  const auto src = page->find("src=\"", tag);
  ASSERT_NE(src, std::string::npos);
  const auto start = src + 5;
  // The offset 5 skips src=" and the path runs up to the next quote, so src="/a.js" gives /a.js.
  // Without a closing quote the rest of the page is taken, and the check for .js is there to stop
  // that.
  const std::string path = page->substr(start, page->find('"', start) - start);
  ASSERT_TRUE(path.ends_with(".js")) << path;
  auto bytes = asset_bytes(embedded_assets(), path);
  ASSERT_TRUE(bytes) << path;
  ASSERT_EQ(embedded_assets().global_script_hashes.size(), 1u);
  // The single quotes belong to the stored hash, as a policy source expression requires them.
  EXPECT_EQ(embedded_assets().global_script_hashes[0], "'sha256-" + sha256_base64(*bytes) + "'");
}

TEST(EmbeddedAssets, TheLogoIsOurSixPathDrawing) {
  const auto* logo = entry_ending(".svg");
  ASSERT_NE(logo, nullptr);
  auto svg = asset_bytes(embedded_assets(), logo->path);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("viewBox=\"115 200 1650 1650\""), std::string::npos);
  std::size_t paths = 0;
  // Stepping one character past each hit keeps the search from finding the same tag again.
  for (std::size_t at = 0; (at = svg->find("<path", at)) != std::string::npos; ++at) ++paths;
  EXPECT_EQ(paths, 6u);
  EXPECT_EQ(*svg, read_file(std::string(QV_WEB_SOURCE_DIR) + "/src/assets/logo-light.svg"));
}

TEST(EmbeddedAssets, AnswersByExactPathWithTypesAndThePolicyOnPages) {
  const auto& table = embedded_assets();
  const std::string policy = content_security_policy();
  const std::string hash(table.global_script_hashes[0]);
  const auto* script = entry_ending(".js");
  const auto* logo = entry_ending(".svg");
  ASSERT_TRUE(script && logo);
  struct Case {
    std::string target;
    int status;
    std::string type;
    bool has_policy;
  };
  // Lookup ignores a query and fragment but is otherwise exact: case matters, a directory has no
  // answer, dot segments are not resolved, and an empty target is not the root.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", true},
      {"/index.html", 200, "text/html; charset=utf-8", true},
      {"/index.html?x=1#search", 200, "text/html; charset=utf-8", true},
      {std::string(script->path), 200, "text/javascript; charset=utf-8", false},
      {std::string(logo->path), 200, "image/svg+xml", false},
      {"/missing.js", 404, "", false},
      {"/INDEX.HTML", 404, "", false},
      {"/assets/", 404, "", false},
      {"", 404, "", false},
      {"/../index.html", 404, "", false},
  };
  for (const auto& c : cases) {
    const auto a = answer_asset(table, c.target, policy);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.content_type, c.type) << c.target;
    if (c.status == 404) {
      EXPECT_TRUE(a.body.empty()) << c.target;
    }
    EXPECT_EQ(!a.policy.empty(), c.has_policy) << c.target;
    if (c.has_policy) {
      // The semicolon directly after the hash shows that it is the last source in the directive
      // and that it was added once.
      EXPECT_NE(a.policy.find("script-src 'self' " + hash + ";"), std::string::npos) << a.policy;
    }
  }
}

TEST(EmbeddedAssets, HashesGoIntoTheScriptSourcesOnly) {
  const std::string_view hashes[] = {"'sha256-A'", "'sha256-B'"};
  // The directive name must match whole: in the second policy script-src-elem comes first and
  // shares the prefix, yet stays untouched. That policy also ends without a semicolon, so the
  // hashes go at the very end.
  EXPECT_EQ(policy_with_hashes("default-src 'self'; script-src 'self'; font-src 'self'", hashes),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; font-src 'self'");
  EXPECT_EQ(policy_with_hashes("script-src-elem x; script-src 'self'", hashes),
            "script-src-elem x; script-src 'self' 'sha256-A' 'sha256-B'");
}

TEST(EmbeddedAssets, TheBridgeScriptIsEmbeddedWhole) {
  EXPECT_EQ(std::string(bridge_script()), read_file(std::string(QV_SOURCE_DIR) + "/src/shell/bridge/bridge.js"));
}

}  // namespace
}  // namespace quorvantel::shell
