/*
 * Answers page requests from the embedded file table. answer_asset reduces the request target to a
 * table path, refuses extensions it has no content type for, decompresses the entry and, for HTML,
 * extends the policy with the script hashes. A refusal at any step leaves the answer at its
 * initial 404.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include "log/log.hpp"

namespace quorvantel::shell {
namespace {

constexpr std::string_view kTarget = "quorvantel_lib::shell";

bool ends_with(std::string_view text, std::string_view end) { return text.ends_with(end); }

}  // namespace

std::optional<std::string> asset_bytes(const AssetTable& table, std::string_view path) {
  for (const auto& entry : table.entries) {
    if (entry.path != path) continue;
    std::string out(entry.size, '\0');
    // Goes in as the room available and comes back as the bytes written. Data longer than
    // entry.size makes the decoder fail; shorter data is caught by the comparison below.
    std::size_t decoded = out.size();
    const auto status = BrotliDecoderDecompress(entry.compressed.size(), entry.compressed.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size) {
      log::error(kTarget, "assets: the embedded {} does not decompress", path);
      return std::nullopt;
    }
    return out;
  }
  return std::nullopt;
}

std::vector<std::string_view> script_hashes_for(const AssetTable& table, std::string_view) {
  return {table.global_script_hashes.begin(), table.global_script_hashes.end()};
}

// The comparison is case-sensitive, so "/a.JS" has no type and answer_asset gives a 404 for it.
std::string_view asset_content_type(std::string_view path) {
  if (ends_with(path, ".html")) return "text/html; charset=utf-8";
  if (ends_with(path, ".js")) return "text/javascript; charset=utf-8";
  if (ends_with(path, ".css")) return "text/css; charset=utf-8";
  if (ends_with(path, ".svg")) return "image/svg+xml";
  return {};
}

std::string policy_with_hashes(std::string_view policy, std::span<const std::string_view> hashes) {
  std::string out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    // Directives are split at a semicolon followed by a space, and joined the same way.
    std::size_t end = policy.find("; ", start);
    if (end == std::string_view::npos) end = policy.size();
    const std::string_view directive = policy.substr(start, end - start);
    if (!out.empty()) out += "; ";
    out += directive;
    // The trailing space keeps longer names such as "script-src-elem" from matching. With the hash
    // 'sha256-x', "script-src 'self'; img-src *" becomes "script-src 'self' 'sha256-x'; img-src
    // *"; a policy without the directive comes out unchanged.
    if (directive == "script-src" || directive.starts_with("script-src ")) {
      for (auto hash : hashes) {
        out += ' ';
        out += hash;
      }
    }
    // After the last directive this passes policy.size() and ends the loop.
    start = end + 2;
  }
  return out;
}

AssetAnswer answer_asset(const AssetTable& table, std::string_view target, std::string_view policy) {
  // "/app.js?v=2" becomes "/app.js". With neither mark, npos keeps the whole target. Percent
  // escapes are not decoded.
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  if (path == "/") path = "/index.html";
  AssetAnswer answer;
  const auto type = asset_content_type(path);
  if (type.empty()) return answer;
  auto bytes = asset_bytes(table, path);
  if (!bytes) return answer;
  answer.status = 200;
  answer.content_type = std::string(type);
  answer.body = std::move(*bytes);
  if (path.ends_with(".html")) {
    const auto hashes = script_hashes_for(table, path);
    answer.policy = policy_with_hashes(policy, hashes);
  }
  return answer;
}

}  // namespace quorvantel::shell
