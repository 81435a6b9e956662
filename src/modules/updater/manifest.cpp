/*
 * Reads the update service's JSON answer and picks the package meant for this computer.
 * parse_manifest checks the version, the notes and the date before it looks for a package, so a
 * bad value there refuses the whole answer whatever the platforms hold. The keys come from
 * platform_keys and are tried in their order, and a date passes through display_date, which checks
 * it field by field before rearranging it. Failures travel as text in std::unexpected, and no
 * exception is used for malformed JSON.
 */
#include "modules/updater/manifest.hpp"

#include <nlohmann/json.hpp>

namespace quorvantel::modules::updater {
namespace {

using nlohmann::json;

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The bounds check comes first, so callers may pass an offset beyond a short string. After a false
// return `out` may hold a partial number and must not be used.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: 2000 has 29 days in February, 1900 has 28.
  // The month must already be within 1 to 12, because it indexes the table.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A text field: absent and null give nothing; anything but a string is an error.
std::expected<std::optional<std::string>, std::string> text_field(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return refuse(std::string("the `") + key + "` field is not a string");
  return it->get<std::string>();
}

}  // namespace

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view installer_kind) {
  const std::string base = std::string(os) + "-" + std::string(arch);
  if (installer_kind.empty()) return {base};
  // For example "linux", "x86_64" and "deb" give "linux-x86_64-deb", then "linux-x86_64".
  return {base + "-" + std::string(installer_kind), base};
}

std::expected<std::string, std::string> display_date(std::string_view s) {
  int year, month, day, hour, minute, second;
  // Each separator is read only after a size check, and the || chain stops at the first failure,
  // so a short string is refused without being read past its end.
  if (!digits(s, 0, 4, year) || s.size() < 5 || s[4] != '-' || !digits(s, 5, 2, month) || s.size() < 8 ||
      s[7] != '-' || !digits(s, 8, 2, day))
    return refuse("expected a date YYYY-MM-DD");
  if (month < 1 || month > 12) return refuse("month out of range");
  if (day < 1 || day > days_in_month(year, month)) return refuse("day out of range");
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return refuse("expected a time after the date");
  if (!digits(s, 11, 2, hour) || s.size() < 14 || s[13] != ':' || !digits(s, 14, 2, minute) || s.size() < 17 ||
      s[16] != ':' || !digits(s, 17, 2, second))
    return refuse("expected a time HH:MM:SS");
  if (hour > 23) return refuse("hour out of range");
  if (minute > 59) return refuse("minute out of range");
  // A leap second written as 60 is refused too.
  if (second > 59) return refuse("second out of range");
  // The date, the separator and the time take exactly 19 characters, so a fraction or the offset
  // starts here.
  std::size_t at = 19;
  std::string fraction;
  if (at < s.size() && s[at] == '.') {
    const std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    // A dot needs one to nine digits after it.
    if (at == start || at - start > 9) return refuse("invalid fraction of a second");
    // The leading dot stops the trimming of zeros: ".250" becomes ".25", while ".000" shrinks to
    // "." and is then dropped.
    fraction = "." + std::string(s.substr(start, at - start));
    while (fraction.back() == '0') fraction.pop_back();
    if (fraction == ".") fraction.clear();
  }
  if (at >= s.size()) return refuse("missing UTC offset");
  std::string offset;
  if (s[at] == 'Z' || s[at] == 'z') {
    offset = "+00:00";
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om))
      return refuse("invalid UTC offset");
    if (oh > 23 || om > 59) return refuse("UTC offset out of range");
    // The sign, two digits, the colon and two digits are six characters, copied as written.
    offset = std::string(s.substr(at, 6));
    at += 6;
  } else {
    return refuse("invalid UTC offset");
  }
  if (at != s.size()) return refuse("unexpected text after the date-time");
  // "2025-03-01t12:00:00.250z" comes out as "2025-03-01 12:00:00.25 +00:00".
  return std::string(s.substr(0, 10)) + " " + std::string(s.substr(11, 8)) + fraction + " " + offset;
}

std::expected<Release, std::string> parse_manifest(std::string_view text, const std::vector<std::string>& keys) {
  // The last argument turns exceptions off, so malformed text yields a discarded value, tested
  // next.
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return refuse("the updater response is not JSON");
  if (!doc.is_object()) return refuse("the updater response is not a JSON object");

  Release release;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) return refuse("the `version` field was not set on the updater response");
  release.version_text = version->get<std::string>();
  auto parsed = parse_version(release.version_text);
  if (!parsed) return refuse(parsed.error());
  release.version = std::move(*parsed);

  auto notes = text_field(doc, "notes");
  if (!notes) return refuse(notes.error());
  release.notes = std::move(*notes);
  auto date = text_field(doc, "pub_date");
  if (!date) return refuse("invalid value for `pub_date`: " + date.error());
  // The outer layer of `date` is the error, the inner one the absence: no date leaves release.date
  // empty, but an unreadable one refuses the manifest.
  if (*date) {
    auto shown = display_date(**date);
    if (!shown) return refuse("invalid value for `pub_date`: " + shown.error());
    release.date = std::move(*shown);
  }

  const auto platforms = doc.find("platforms");
  // A null `platforms` counts as absent and leads to the top-level fields. Once it is an object,
  // those fields are never consulted, even if no key matches.
  if (platforms != doc.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return refuse("the `platforms` field is not an object");
    // The first key whose entry holds both strings wins. An incomplete entry is passed over rather
    // than refused, so the key without the installer kind still gets its turn.
    for (const auto& key : keys) {
      const auto entry = platforms->find(key);
      if (entry == platforms->end() || !entry->is_object()) continue;
      const auto url = entry->find("url");
      const auto signature = entry->find("signature");
      if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) continue;
      release.url = url->get<std::string>();
      release.signature = signature->get<std::string>();
      return release;
    }
    std::string names;
    // Each step leaves the last backtick open, and the message closes it: two keys read as `a-msi`
    // or `a`.
    for (const auto& key : keys) names += (names.empty() ? "`" : "` or `") + key;
    return refuse("the platform " + names + "` was not found on the response `platforms` object");
  }
  // The top-level form names one package without a platform, so `keys` plays no part here.
  const auto url = doc.find("url");
  if (url == doc.end() || !url->is_string()) return refuse("the `url` field was not set on the updater response");
  const auto signature = doc.find("signature");
  if (signature == doc.end() || !signature->is_string())
    return refuse("the `signature` field was not set on the updater response");
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  return release;
}

}  // namespace quorvantel::modules::updater
