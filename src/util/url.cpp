/*
 * Turns the text of an http or https address into a Url, and a Url back into text. parse_url moves
 * an index through the cleaned text, taking scheme, authority, path, query and fragment in that
 * order, and stops at the first error. parse_host hands bracketed text to parse_ipv6 and names
 * ending in a number to parse_ipv4. The parts are stored already encoded, so href and origin only
 * join them.
 */
#include "util/url.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace quorvantel::util {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Valid only after is_hex. The bit 0x20 folds upper case onto lower: 'F' becomes 'f' and gives 15.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The percent-encode sets of the standard, for the parts of http(s) addresses.
enum class Set { fragment, query, path, userinfo };

// Controls, DEL and bytes from 0x80 up are encoded in each part. '%' is in no set, so an escape
// already in the input is not encoded twice.
bool in_set(unsigned char c, Set set) {
  if (c < 0x20 || c > 0x7e) return true;
  const std::string_view fragment = " \"<>`";
  const std::string_view query = " \"#<>'";
  const std::string_view path = " \"#<>`?{}^";
  const std::string_view userinfo = " \"#<>`?{}/:;=@[\\]^|";
  switch (set) {
    case Set::fragment: return fragment.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::query: return query.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::path: return path.find(static_cast<char>(c)) != std::string_view::npos;
    case Set::userinfo: return userinfo.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return true;
}

void encode_into(std::string& out, std::string_view text, Set set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
}

// Decodes once only: "%2541" gives "%41". A '%' without two hex digits after it stays, and
// parse_host then refuses it.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One IPv4 part: decimal, 0x hex or leading-0 octal. None when it is not a number.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // A bare "0x" counts as zero.
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : s) {
    int d = -1;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    else if (radix == 10 && is_digit(c)) d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
    // A digit outside the radix spoils the part: "08" is read as octal and so is no number.
    if (d < 0) return std::nullopt;
    v = v * radix + d;
    if (v > 0xFFFFFFFFull * 256) v = 0xFFFFFFFFull * 256;  // large enough to fail; never wraps
  }
  return v;
}

// Keeps empty parts: "1.2." gives "1", "2" and "". Even an empty host gives one part, so callers
// may use back(). The views point into the host.
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= host.size(); ++i)
    if (i == host.size() || host[i] == '.') {
      parts.push_back(host.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// Only the last part decides, after one trailing dot is dropped. "a.0x1f" and "a.09" count as
// numeric, so they fail in parse_ipv4 instead of passing as domain names.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
}

// The last part fills the bytes the others leave: "127.1" and "2130706433" both become 127.0.0.1.
std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  // The last part's bound follows from the bytes it covers: 2^8 with four parts, 2^24 with two,
  // 2^32 with one.
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t v = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) v += numbers[i] << (8 * (3 - i));
  return std::to_string((v >> 24) & 255) + "." + std::to_string((v >> 16) & 255) + "." + std::to_string((v >> 8) & 255) +
         "." + std::to_string(v & 255);
}

// `piece` is the next of eight 16-bit slots to fill; `compress` is the slot after a "::", or -1
// while none was seen.
std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> a{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto bad = [] { return fail("invalid IPv6 address"); };
  if (p < in.size() && in[p] == ':') {
    if (p + 1 >= in.size() || in[p + 1] != ':') return bad();
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return bad();
    if (in[p] == ':') {
      if (compress != -1) return bad();
      ++p;
      // Moving on leaves one slot at zero, so "::" stands for at least one piece.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < in.size() && is_hex(in[p])) {
      value = value * 16 + hex_value(in[p]);
      ++p;
      ++length;
    }
    if (p < in.size() && in[p] == '.') {
      if (length == 0) return bad();
      // The digits just read as hex begin an IPv4 tail, so go back and read them as decimal. The
      // tail fills two slots, so at most six may be taken before it.
      p -= length;
      if (piece > 6) return bad();
      int seen = 0;
      while (p < in.size()) {
        int ipv4 = -1;
        if (seen > 0) {
          if (in[p] == '.' && seen < 4) ++p;
          else return bad();
        }
        if (p >= in.size() || !is_digit(in[p])) return bad();
        while (p < in.size() && is_digit(in[p])) {
          const int n = in[p] - '0';
          // A digit after a leading zero is refused: there is no octal here, unlike in parse_ipv4.
          if (ipv4 == -1) ipv4 = n;
          else if (ipv4 == 0) return bad();
          else ipv4 = ipv4 * 10 + n;
          if (ipv4 > 255) return bad();
          ++p;
        }
        // Two numbers share a slot, high byte first: 192 and 168 give 0xC0A8.
        a[piece] = static_cast<std::uint16_t>(a[piece] * 0x100 + ipv4);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return bad();
      break;
    }
    if (p < in.size() && in[p] == ':') {
      ++p;
      if (p >= in.size()) return bad();
    } else if (p < in.size()) {
      return bad();
    }
    a[piece++] = static_cast<std::uint16_t>(value);
  }
  // Moves the pieces read after "::" to the end, last first. For "1::2", slot 2 holds the 2 and
  // compress is 2, so one swap takes it to slot 7. Without "::" all eight pieces must be there.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(a[piece], a[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  // Serialise: the first longest run of two or more zero pieces becomes "::".
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    // Strictly longer keeps the first of equal runs; best_len starts at 1, so a lone zero stays
    // "0".
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  static constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 8; ++i) {
    if (i == best) {
      // The piece before has already written one colon; only at the start are two needed.
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string hex;
    unsigned v = a[i];
    do {
      hex.insert(hex.begin(), digits[v & 15]);
      v >>= 4;
    } while (v != 0);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::expected<std::string, std::string> parse_host(std::string_view raw) {
  if (raw.empty()) return fail("empty host");
  if (raw.front() == '[') {
    if (raw.back() != ']') return fail("invalid IPv6 address");
    return parse_ipv6(raw.substr(1, raw.size() - 2));
  }
  std::string host = percent_decode(raw);
  for (char& ch : host) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return fail("host with characters outside ASCII");
    if (c <= 0x20 || c == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos)
      return fail("forbidden character in host");
    ch = lower(ch);
  }
  if (ends_in_number(host)) return parse_ipv4(host);
  return host;
}

// A dot may also be written %2e or %2E, so ".%2E" counts as "..".
bool dot_segment(std::string_view s, bool two) {
  std::string t;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E')) {
      t += '.';
      i += 2;
    } else {
      t += s[i];
    }
  }
  return two ? t == ".." : t == ".";
}

}  // namespace

std::expected<Url, std::string> parse_url(std::string_view input) {
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  // The views taken below point into this copy, so it must not change after the loop.
  std::string text;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') text += c;

  Url url;
  std::size_t i = 0;
  if (text.empty() || !is_alpha(text[0])) return fail("missing scheme");
  while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    url.scheme += lower(text[i++]);
  if (i >= text.size() || text[i] != ':') return fail("missing scheme");
  if (url.scheme != "http" && url.scheme != "https") return fail("not an http or https address");
  ++i;
  while (i < text.size() && (text[i] == '/' || text[i] == '\\')) ++i;

  const auto authority_end = text.find_first_of("/\\?#", i);
  std::string_view authority = std::string_view(text).substr(i, authority_end == std::string::npos ? std::string::npos : authority_end - i);
  i = authority_end == std::string::npos ? text.size() : authority_end;

  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto info = authority.substr(0, at);
    const auto colon = info.find(':');
    encode_into(url.username, info.substr(0, colon), Set::userinfo);
    if (colon != std::string_view::npos) encode_into(url.password, info.substr(colon + 1), Set::userinfo);
    authority = authority.substr(at + 1);
    if (authority.empty()) return fail("empty host");
  }
  std::string_view host_text = authority;
  std::string_view port_text;
  bool has_port = false;
  // A colon starts a port only after the bracket; in "[::1]" the last colon belongs to the
  // address.
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host_text = authority.substr(0, colon);
    port_text = authority.substr(colon + 1);
    has_port = true;
  }
  auto host = parse_host(host_text);
  if (!host) return std::unexpected(host.error());
  url.host = std::move(*host);
  if (has_port && !port_text.empty()) {
    if (!std::all_of(port_text.begin(), port_text.end(), is_digit)) return fail("invalid port");
    std::uint32_t port = 0;
    for (char c : port_text) {
      port = port * 10 + static_cast<std::uint32_t>(c - '0');
      // Tested after each digit, so a long port fails before the number can overflow.
      if (port > 65535) return fail("invalid port");
    }
    const std::uint32_t standard = url.scheme == "https" ? 443 : 80;
    if (port != standard) url.port = static_cast<std::uint16_t>(port);
  }

  // Path: segments split on either slash; dot segments resolved.
  const auto path_end = text.find_first_of("?#", i);
  std::string_view path = std::string_view(text).substr(i, path_end == std::string::npos ? std::string::npos : path_end - i);
  i = path_end == std::string::npos ? text.size() : path_end;
  std::vector<std::string> segments;
  if (!path.empty()) {
    path.remove_prefix(1);  // the leading slash
    std::size_t start = 0;
    for (std::size_t k = 0; k <= path.size(); ++k) {
      if (k != path.size() && path[k] != '/' && path[k] != '\\') continue;
      const auto seg = path.substr(start, k - start);
      const bool last = k == path.size();
      // ".." drops the segment before it and does nothing at the root: "/a/../../b" gives "/b". A
      // dot segment at the end leaves an empty segment, which keeps the final slash: "/a/b/.."
      // gives "/a/".
      if (dot_segment(seg, true)) {
        if (!segments.empty()) segments.pop_back();
        if (last) segments.emplace_back();
      } else if (dot_segment(seg, false)) {
        if (last) segments.emplace_back();
      } else {
        std::string encoded;
        encode_into(encoded, seg, Set::path);
        segments.push_back(std::move(encoded));
      }
      start = k + 1;
    }
  }
  url.path.clear();
  for (const auto& s : segments) url.path += "/" + s;
  if (url.path.empty()) url.path = "/";

  if (i < text.size() && text[i] == '?') {
    const auto hash = text.find('#', i);
    // Set even when nothing follows the '?', so href writes the mark back.
    url.query.emplace();
    encode_into(*url.query, std::string_view(text).substr(i + 1, hash == std::string::npos ? std::string::npos : hash - i - 1),
                Set::query);
    i = hash == std::string::npos ? text.size() : hash;
  }
  if (i < text.size() && text[i] == '#') {
    url.fragment.emplace();
    encode_into(*url.fragment, std::string_view(text).substr(i + 1), Set::fragment);
  }
  return url;
}

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

// An empty password loses its colon: "user:@host" comes back as "user@host".
std::string Url::href() const {
  std::string out = scheme + "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace quorvantel::util
