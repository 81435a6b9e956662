/*
 * Upper-cases UTF-8 text one code point at a time, trying the special table before the simple one.
 */
#include "modules/native_dock/render/upper_case.hpp"

#include <algorithm>

#include "modules/augment/convert/document/unicode.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::native_dock::render {

std::string to_upper(std::string_view text) {
  const auto simple = upper_case_tables::simple();
  const auto special = upper_case_tables::special();
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = augment::convert::document::next_code_point(text, at);
    // Scanned linearly, so this table needs no order; a hit here overrides any simple mapping.
    auto sp = std::ranges::find(special, c, &upper_case_tables::SpecialMapping::code);
    if (sp != special.end()) {
      for (std::uint8_t i = 0; i < sp->count; ++i) util::append_utf8(out, sp->upper[i]);
      continue;
    }
    // lower_bound may stop at a larger code, hence the equality test; an unmapped code point is
    // copied unchanged.
    auto it = std::ranges::lower_bound(simple, c, {}, &upper_case_tables::SimpleMapping::code);
    util::append_utf8(out, it != simple.end() && it->code == c ? it->upper : c);
  }
  return out;
}

}  // namespace quorvantel::modules::native_dock::render
