#pragma once
// The web front end built into the program: a table of Brotli-compressed files keyed by their
// absolute path, with the hash sources the policy adds for the page's script. Every web window
// loads its page from here, so it works with no file on disk and no network.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::shell {

struct AssetEntry {
  std::string_view path;                     // such as "/index.html"
  std::span<const unsigned char> compressed;  // Brotli
  std::size_t size;                          // after decompression
};

struct AssetTable {
  std::span<const AssetEntry> entries;
  // Added to the policy's script sources for every page, such as "'sha256-…'".
  std::span<const std::string_view> global_script_hashes;
};

// The table generated from the web build (web_assets.cpp in the build folder).
const AssetTable& embedded_assets();
// The shell's page bridge, injected into every web view before the page's own scripts.
std::string_view bridge_script();

// The decompressed bytes of the entry at exactly `path`; nothing when there is none (or it is
// damaged, which is logged).
std::optional<std::string> asset_bytes(const AssetTable& table, std::string_view path);

// The hash sources for the page at `path`: the global ones (no page has its own).
std::vector<std::string_view> script_hashes_for(const AssetTable& table, std::string_view path);

// What the application origin answers for one request.
struct AssetAnswer {
  int status = 404;
  std::string content_type;  // empty for a 404
  std::string body;
  std::string policy;  // the Content-Security-Policy header; HTML answers only
};

// `target` is the request's path as the web view gives it (a query or fragment is ignored; "/"
// is "/index.html"). `policy` is the base policy; HTML answers get it with the hashes added.
AssetAnswer answer_asset(const AssetTable& table, std::string_view target, std::string_view policy);

// The content type served for a path, by its extension; empty for one that is not served.
std::string_view asset_content_type(std::string_view path);

// The policy with `hashes` added to the sources of its "script-src" directive.
std::string policy_with_hashes(std::string_view policy, std::span<const std::string_view> hashes);

}  // namespace quorvantel::shell
