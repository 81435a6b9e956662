/*
 * Verifies a file on disk against a minisign signature with libgcrypt. verify_minisign unwraps the
 * key and the signature, each base64 text around a small text file whose second line is base64
 * again, and checks their layout and key ids before it opens the package. read_message then
 * supplies the bytes that were signed, and ed25519_verify runs twice with the same key: over those
 * bytes, then over the signature joined with its trusted comment. Success is an empty result,
 * reached only after both checks pass.
 */
#include "modules/updater/minisign.hpp"

#include <gcrypt.h>

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "util/base64.hpp"
#include "util/gcrypt.hpp"

namespace quorvantel::modules::updater {
namespace {

// A decoded key line is 2 algorithm bytes, the key id and the key, 42 bytes in all; a decoded
// signature line is 2 + 8 + 64 = 74 bytes.
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
// libgcrypt's S-expressions hold at most 64 KiB in one value, and pure Ed25519 needs the whole
// message in one: legacy signatures cover only files up to that size.
constexpr std::size_t kLegacyMaxBytes = 65535;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The lines of a minisign file: comment, base64 payload, then (signatures) trusted comment and
// global signature.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so the string behind it must outlive them. A final newline adds
  // no empty line: "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string hex_id(std::string_view id) {
  // minisign prints the little-endian key number as hex.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  // Runs from the last byte to the first, so the id bytes 01 02 03 04 05 06 07 08 print as
  // 0807060504030201.
  for (std::size_t i = id.size(); i-- > 0;) {
    const auto b = static_cast<unsigned char>(id[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Ties each S-expression to its scope, so the early returns of ed25519_verify release what was
// already built.
struct SexpDeleter {
  void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpDeleter>;

// Expects `sig` to hold at least 64 bytes and does not check it; the callers compare the lengths
// first. A failed build of an expression counts as a failed verification.
bool ed25519_verify(std::string_view key, std::string_view sig, std::string_view message) {
  gcry_sexp_t k = nullptr, s = nullptr, d = nullptr;
  if (gcry_sexp_build(&k, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(key.size()), key.data()) != 0)
    return false;
  Sexp key_s(k);
  // The 64 signature bytes are two halves of 32, r and then s.
  if (gcry_sexp_build(&s, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, sig.data(), 32, sig.data() + 32) != 0)
    return false;
  Sexp sig_s(s);
  // SHA-512 is the hash Ed25519 applies internally. The value is the message itself, which for a
  // prehashed file is its BLAKE2b digest.
  if (gcry_sexp_build(&d, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message.data()) != 0)
    return false;
  Sexp data_s(d);
  return gcry_pk_verify(sig_s.get(), data_s.get(), key_s.get()) == 0;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The file's BLAKE2b-512, or the whole file when `prehash` is false.
std::expected<std::string, std::string> read_message(const std::filesystem::path& file, bool prehash) {
  // Binary mode matters on Windows, where text mode would translate line ends and change the
  // signed bytes.
  std::unique_ptr<std::FILE, FileCloser> f(
#ifdef _WIN32
      _wfopen(file.c_str(), L"rb")
#else
      std::fopen(file.c_str(), "rb")
#endif
  );
  if (!f) return refuse("cannot read the package");
  gcry_md_hd_t md = nullptr;
  if (prehash && gcry_md_open(&md, GCRY_MD_BLAKE2B_512, 0) != 0) return refuse("BLAKE2b-512 is not available");
  std::string whole;
  // With prehashing only this 1 MiB buffer is held, however large the package is.
  std::vector<char> buf(1 << 20);
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) {
    if (prehash) gcry_md_write(md, buf.data(), n);
    else whole.append(buf.data(), n);
    // Checked after each read, so an oversized file is refused early instead of being loaded
    // whole.
    if (!prehash && whole.size() > kLegacyMaxBytes)
      return refuse("legacy Ed signature over a file larger than 64 KiB is not supported");
  }
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart, so the
  // digest of a partly read file is never returned.
  const bool failed = std::ferror(f.get()) != 0;
  if (prehash) {
    // The digest buffer belongs to the handle, so its 64 bytes are copied before the handle is
    // closed.
    std::string digest(reinterpret_cast<const char*>(gcry_md_read(md, GCRY_MD_BLAKE2B_512)), 64);
    gcry_md_close(md);
    if (failed) return refuse("cannot read the package");
    return digest;
  }
  if (failed) return refuse("cannot read the package");
  return whole;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                                 const std::filesystem::path& file) {
  // libgcrypt has to be initialised before its other functions are used.
  util::init_gcrypt();
  // Applies to the outer base64 only; the inner lines are decoded as lines_of cuts them.
  const auto trim = [](std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n')) s.remove_prefix(1);
    return s;
  };
  const auto key_file = util::base64_decode_strict(trim(public_key));
  if (!key_file) return refuse("public key is not base64");
  // These lines are views into *key_file, which therefore has to stay alive as long as they are
  // used.
  const auto key_lines = lines_of(*key_file);
  if (key_lines.size() < 2 || !key_lines[0].starts_with("untrusted comment:"))
    return refuse("public key is not a minisign public key");
  const auto key = util::base64_decode_strict(key_lines[1]);
  if (!key) return refuse("public key line is not base64");
  if (key->size() != 2 + kKeyIdBytes + kPublicKeyBytes) return refuse("public key has the wrong length");
  // The key is marked "Ed" whichever of the two signature algorithms is in use.
  if (key->substr(0, 2) != "Ed") return refuse("public key algorithm is not Ed25519");

  const auto sig_file = util::base64_decode_strict(trim(signature));
  if (!sig_file) return refuse("signature is not base64");
  const auto sig_lines = lines_of(*sig_file);
  if (sig_lines.size() < 4 || !sig_lines[0].starts_with("untrusted comment:"))
    return refuse("signature is not a minisign signature (truncated?)");
  const auto sig = util::base64_decode_strict(sig_lines[1]);
  if (!sig) return refuse("signature line is not base64");
  if (sig->size() != 2 + kKeyIdBytes + kSignatureBytes) return refuse("signature has the wrong length");
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return refuse("unknown signature algorithm");
  const std::string_view key_id = std::string_view(*key).substr(2, kKeyIdBytes);
  const std::string_view sig_id = std::string_view(*sig).substr(2, kKeyIdBytes);
  // Comparing the ids first lets a wrong key be reported as such, not as a package that does not
  // match.
  if (key_id != sig_id)
    return refuse("signature was made by another key (" + hex_id(sig_id) + ", expected " + hex_id(key_id) + ")");
  constexpr std::string_view trusted_prefix = "trusted comment: ";
  if (!sig_lines[2].starts_with(trusted_prefix)) return refuse("signature has no trusted comment");
  const auto trusted = sig_lines[2].substr(trusted_prefix.size());
  const auto global = util::base64_decode_strict(sig_lines[3]);
  // The length check is needed because ed25519_verify reads 64 bytes from this buffer.
  if (!global || global->size() != kSignatureBytes) return refuse("trusted comment signature is malformed");

  const std::string_view pk = std::string_view(*key).substr(2 + kKeyIdBytes);
  const std::string_view file_sig = std::string_view(*sig).substr(2 + kKeyIdBytes);
  // "ED" asks for the digest, "Ed" for the whole file.
  auto message = read_message(file, algorithm == "ED");
  if (!message) return std::unexpected(message.error());
  if (!ed25519_verify(pk, file_sig, *message)) return refuse("signature does not match the package");
  // The global signature covers the 64 raw signature bytes, without algorithm and key id, followed
  // directly by the comment text without its prefix. Any other order or an extra byte makes the
  // check fail.
  std::string signed_comment(file_sig);
  signed_comment.append(trusted);
  if (!ed25519_verify(pk, *global, signed_comment)) return refuse("trusted comment signature does not verify");
  return {};
}

}  // namespace quorvantel::modules::updater
