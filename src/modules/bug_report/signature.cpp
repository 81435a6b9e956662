/*
 * Signs a bug report by turning it into a JSON value, writing that value in canonical form and
 * running a keyed hash over timestamp, nonce and text. sign_payload gathers the clock reading and
 * random nonce, then leaves the hashing to signature_hmac, which depends only on its arguments and
 * so gives the same tag for the same parts. No state is kept here between calls, apart from the
 * one-time library setup that must precede the first hash.
 */
#include "modules/bug_report/signature.hpp"

#include <gcrypt.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>

#include "json/text.hpp"
#include "platform/random.hpp"
#include "util/base64.hpp"
#include "util/gcrypt.hpp"

namespace quorvantel::modules::bug_report {
namespace {

constexpr std::size_t kNonceBytes = 24;

// Appends to `out` and calls itself for nested values, so {"b": [1, null], "a": true} comes out as
// {"a":true,"b":[1,null]}. Array order is part of the value and is kept.
void append_canonical(std::string& out, const json::Value& v) {
  using T = json::Value::value_t;
  switch (v.type()) {
    case T::null: json::append_null(out); break;
    case T::boolean: json::append_bool(out, v.get<bool>()); break;
    case T::number_integer: json::append_i64(out, v.get<std::int64_t>()); break;
    // Unsigned numbers have their own case because those above the signed 64-bit maximum would
    // change if read as signed.
    case T::number_unsigned: json::append_u64(out, v.get<std::uint64_t>()); break;
    case T::number_float: json::append_f64(out, v.get<double>()); break;
    case T::string: json::append_string(out, v.get_ref<const std::string&>()); break;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        append_canonical(out, e);
      }
      out += ']';
      break;
    }
    case T::object: {
      // The value's map is ordered by std::string's comparison, which is byte order.
      out += '{';
      bool first = true;
      for (const auto& [key, e] : v.items()) {
        if (!first) out += ',';
        first = false;
        json::append_string(out, key);
        out += ':';
        append_canonical(out, e);
      }
      out += '}';
      break;
    }
    // Neither kind has a JSON text; null keeps the output well formed.
    case T::binary:
    case T::discarded: json::append_null(out); break;
  }
}

struct MdClose {
  void operator()(gcry_md_hd_t h) const { gcry_md_close(h); }
};

std::string gcrypt_text(gcry_error_t e) { return std::string(gcry_strsource(e)) + ": " + gcry_strerror(e); }

}  // namespace

std::string canonical_json(const json::Value& value) {
  std::string out;
  append_canonical(out, value);
  return out;
}

std::string base64url(std::string_view bytes) {
  // The bytes FB FF encode as "+/8=" and leave here as "-_8". A length divisible by three, such as
  // the nonce's 24, has no padding to strip.
  std::string s = util::base64_encode(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  while (!s.empty() && s.back() == '=') s.pop_back();
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return s;
}

std::expected<std::string, std::string> signature_hmac(std::uint64_t timestamp, std::string_view nonce,
                                                       std::string_view canonical_payload,
                                                       std::string_view proof_label, std::string_view install_tag) {
  util::init_gcrypt();
  std::string key_material(proof_label);
  key_material += ':';
  key_material += install_tag;
  std::array<unsigned char, 32> key{};
  // SHA-256 brings label and tag of any length to the 32 bytes used as the HMAC key.
  gcry_md_hash_buffer(GCRY_MD_SHA256, key.data(), key_material.data(), key_material.size());
  // The label is half of the key: its copy goes as soon as the key is made.
  std::fill(key_material.begin(), key_material.end(), '\0');

  gcry_md_hd_t raw = nullptr;
  if (auto e = gcry_md_open(&raw, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC); e != 0) {
    return std::unexpected("hmac init: " + gcrypt_text(e));
  }
  // Owned from here on, so the early return below and the normal one both close the handle.
  std::unique_ptr<gcry_md_handle, MdClose> h(raw);
  if (auto e = gcry_md_setkey(h.get(), key.data(), key.size()); e != 0) {
    return std::unexpected("hmac init: " + gcrypt_text(e));
  }
  // The handle holds its own keyed state by now, so the local copy can be wiped before the data is
  // hashed.
  key.fill(0);
  // Timestamp digits and the base64url alphabet contain no dot, so the first two dots mark the
  // parts unambiguously when the nonce comes from sign_payload.
  const std::string head = std::to_string(timestamp) + "." + std::string(nonce) + ".";
  gcry_md_write(h.get(), head.data(), head.size());
  gcry_md_write(h.get(), canonical_payload.data(), canonical_payload.size());
  // Reading finalises the hash, and the returned bytes belong to the handle: the hex text must be
  // built while `h` is alive.
  const unsigned char* tag = gcry_md_read(h.get(), GCRY_MD_SHA256);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < 32; ++i) {
    hex += kHex[tag[i] >> 4];
    hex += kHex[tag[i] & 15];
  }
  return hex;
}

std::expected<Signature, std::string> sign_payload(const BugReport& payload, std::string_view proof_label,
                                                   std::string_view install_tag) {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  // A negative count cast to unsigned would wrap to a huge timestamp.
  if (since_epoch.count() < 0) {
    return std::unexpected("clock skew: the system clock is " +
                           std::to_string(-duration_cast<milliseconds>(since_epoch).count()) +
                           " ms before the Unix epoch");
  }
  Signature s;
  s.timestamp = static_cast<std::uint64_t>(duration_cast<milliseconds>(since_epoch).count());

  std::array<std::byte, kNonceBytes> random{};
  // Without this stop, the zero-filled array would become a constant nonce.
  if (!platform::fill_random(random)) return std::unexpected("nonce: the system's random source failed");
  s.nonce = base64url(std::string_view(reinterpret_cast<const char*>(random.data()), random.size()));

  json::Value value;
  try {
    value = json::to_json_value(payload);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("payload to value: ") + e.what());
  }
  // The tag covers exactly this timestamp and nonce; changing either afterwards invalidates it.
  auto tag = signature_hmac(s.timestamp, s.nonce, canonical_json(value), proof_label, install_tag);
  if (!tag) return std::unexpected(std::move(tag.error()));
  s.hmac = std::move(*tag);
  return s;
}

}  // namespace quorvantel::modules::bug_report
