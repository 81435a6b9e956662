/*
 * Lays out and paints the card above the dock band. paint_hover_card first asks hover_card_layout
 * for the rectangle and whether there is a preview area, then draws the card and its text into it.
 * In the preview area it tries the sources in order: a picture made from the staged file, a
 * picture held in the preview string, for non-image files the string as wrapped text, and last the
 * kind icon. Nothing is kept here between calls, so a picture that arrives later shows up when the
 * card is next painted.
 */
#include "modules/native_dock/render/hover_card.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "modules/augment/convert/document/unicode.hpp"
#include "modules/native_dock/render/icons.hpp"
#include "modules/native_dock/render/primitives.hpp"
#include "modules/native_dock/render/text.hpp"

namespace quorvantel::modules::native_dock::render {
namespace {

using augment::convert::document::is_white_space;
using augment::convert::document::next_code_point;

constexpr float kBoxHeight = 102;
// 102 / 15.525 is 6.57, so preview_rows allows six rows.
constexpr float kLineStep = 15.525001f;
constexpr float kLineSize = 11.5f;

// Images always get the area because the kind icon can fill it; the textual kinds need a preview
// string, and the rest use the low card.
bool has_preview_area(FileCategory c, const state::StashItem& item) {
  if (c == FileCategory::image) return true;
  const bool textual =
      c == FileCategory::pdf || c == FileCategory::document || c == FileCategory::text || c == FileCategory::code;
  return textual && item.preview.has_value();
}

// `s` without its leading white space.
std::string_view trim_leading(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t next = at;
    if (!is_white_space(next_code_point(s, next))) break;
    at = next;
  }
  return s.substr(at);
}

// Byte offsets where characters start, and the end.
std::vector<std::size_t> boundaries(std::string_view s) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  while (at < s.size()) {
    out.push_back(at);
    next_code_point(s, at);
  }
  out.push_back(s.size());
  return out;
}

void kind_icon_in_box(Pixmap& p, FileCategory c, const state::StashItem& item, ThumbnailSource& thumbnails,
                      const FontFace* font, float x, float y, float w, const DockPalette& pal) {
  // The x and y are the card's corner, not the box's. A 240 wide card gives min(102, 216, 72) =
  // 72, centred in the box.
  const float k = std::min({kBoxHeight, w - 24, 72.0f});
  draw_kind_icon(p, c, &item, thumbnails, font, x + 12 + (w - 24 - k) / 2, y + 12 + (kBoxHeight - k) / 2, k, pal);
}

std::optional<PixmapRef> data_url_picture(ThumbnailSource& thumbnails, const state::StashItem& item) {
  if (!item.preview) return std::nullopt;
  return thumbnails.from_data_url(item.id, *item.preview);
}

// Both steps are needed: the optional can be missing, and the reference inside it can be empty.
bool usable(const std::optional<PixmapRef>& picture) { return picture && *picture; }

}  // namespace

void draw_picture_in_box(Pixmap& pixmap, const Pixmap& picture, Box b, float o, const DockPalette& pal) {
  // The mask covers the box only: pixels outside it are masked out anyway.
  const auto mx = static_cast<std::int32_t>(std::floor(b.x)) - 1;
  const auto my = static_cast<std::int32_t>(std::floor(b.y)) - 1;
  const auto mw = static_cast<std::uint32_t>(std::max(0.0f, std::ceil(b.x + b.w) - static_cast<float>(mx) + 1));
  const auto mh = static_cast<std::uint32_t>(std::max(0.0f, std::ceil(b.y + b.h) - static_cast<float>(my) + 1));
  auto path = rounded_rect_path(b.x, b.y, b.w, b.h, 8);
  std::optional<Mask> mask;
  if (path) mask = Mask::create(mw, mh, mx, my);
  if (mask) {
    mask->fill_path(*path, true, Transform::identity());
    const float pw = static_cast<float>(picture.width());
    const float ph = static_cast<float>(picture.height());
    float f = b.w / pw;
    const float fh = b.h / ph;
    // The smaller scale shows the whole picture: 432 x 102 in a 216 x 102 box gives min(0.5, 1),
    // so it is 51 high and starts 25.5 down. A width of 0 / 0 is not a number, and then the height
    // decides.
    f = std::isnan(f) ? fh : std::min(f, fh);
    const auto t = Transform::scale_translate(f, f, (b.w - pw * f) / 2 + b.x, (b.h - ph * f) / 2 + b.y);
    pixmap.draw_pixmap(picture, PixmapPaint{o, FilterQuality::bicubic}, t, &*mask);
  }
  if (auto outline = rounded_rect_path(b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1, 8))
    stroke_path_solid(pixmap, *outline, scale_alpha(pal.card_border.color(), o), 1);
}

// The rows are views into `text`, so the caller must keep it alive while using them. Each source
// line is cut by characters, not words, and wrapping stops at the row limit.
std::vector<std::string_view> preview_rows(const FontFace& font, std::string_view text, float box_width) {
  const std::size_t max_rows = static_cast<std::size_t>(std::floor(kBoxHeight / kLineStep));
  const float limit = box_width - 4;
  std::vector<std::string_view> rows;
  std::size_t start = 0;
  while (rows.size() < max_rows && start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Text that ends in a newline leaves start at text.size(), so it adds no blank row at the end.
    start = last ? text.size() : end + 1;

    std::string_view rest = trim_leading(line);
    if (rest.empty()) {
      rows.emplace_back();
      continue;
    }
    while (rows.size() < max_rows && !rest.empty()) {
      if (measure_text(font, rest, kLineSize) <= limit) {
        rows.push_back(rest);
        break;
      }
      // The longest prefix that fits, at least one character.
      const auto cuts = boundaries(rest);
      std::size_t lo = 1, hi = cuts.size() - 1;  // cut indices: lo is taken anyway, hi does not fit
      // Binary search over the cuts, assuming that a longer prefix is never narrower. With a
      // single character left, lo and hi are both 1, the loop is skipped and that character is
      // taken even if too wide, so each pass makes progress.
      while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (measure_text(font, rest.substr(0, cuts[mid]), kLineSize) <= limit)
          lo = mid;
        else
          hi = mid;
      }
      rows.push_back(rest.substr(0, cuts[lo]));
      rest = trim_leading(rest.substr(cuts[lo]));
    }
  }
  return rows;
}

void draw_preview_lines(Pixmap& pixmap, const FontFace& font, std::string_view text, Box b, float o,
                        const DockPalette& pal) {
  const Color colour = pal.secondary_text_rgb.color();
  float y = b.y + 2;
  for (std::string_view row : preview_rows(font, text, b.w)) {
    if (!row.empty()) draw_text(pixmap, font, row, b.x + 2, y, kLineSize, colour, o);
    y += kLineStep;
  }
  // A fade over the bottom of the box.
  const float a = std::clamp(static_cast<float>(pal.card_fill.a) * 0.7f * o, 0.0f, 255.0f);
  // Covers y 88 to 102 of the box with the card's own colour at 70 percent, which softens the
  // sixth row, drawn from 79.6. Clamping came first because converting an out-of-range float to a
  // byte is undefined.
  if (auto strip = rounded_rect_path(b.x, b.y + kBoxHeight - 14, b.w, 14, 0))
    fill_path_solid(pixmap, *strip,
                    rgba(pal.card_fill.r, pal.card_fill.g, pal.card_fill.b, static_cast<std::uint8_t>(a)));
}

HoverCardLayout hover_card_layout(const state::StashItem& item, float ax, float aw, float bt, std::uint32_t cw_u,
                                  const FontFace* font, float opacity, bool rich) {
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  const float cw = static_cast<float>(cw_u);
  HoverCardLayout card;
  card.preview_area = rich && has_preview_area(file_category(item), item);
  if (card.preview_area) {
    card.h = 168;
    card.w = std::min(cw - 56, 240.0f);
  } else {
    card.h = rich ? 48 : 34;
    float nw = 120, sw = 0;
    if (font != nullptr) {
      const float ns = rich ? 13 : 13.5f;
      // Measured after shortening to 216, which is the 240 limit less 24 of padding, so a long
      // name can't ask for a wider card.
      nw = measure_text(*font, ellipsize_middle(*font, item.name, ns, 216), ns);
      if (rich) sw = measure_text(*font, ellipsize_middle(*font, item_subtitle(item), 11.5f, 216), 11.5f);
    }
    // A name 60 wide asks for 84 and gets 120; one 150 wide gets 174, if the canvas leaves that
    // much between its margins.
    card.w = std::min(cw - 56, std::clamp(std::max(nw, sw) + 24, 120.0f, 240.0f));
  }
  // Centred over the tile, then kept 28 from the right and last from the left, so the left margin
  // wins on a narrow canvas.
  card.x = std::max(std::min(ax + aw / 2 - card.w / 2, cw - 28 - card.w), 28.0f);
  // The card rises into place: 8 pixels low at opacity 0, 1 pixel at 0.5.
  const float slide = 8 * (1 - o) * (1 - o) * (1 - o);
  card.y = std::max(bt - 8 - card.h + slide, 28.0f);
  return card;
}

void paint_hover_card(Pixmap& pixmap, const state::StashItem& item, float ax, float aw, float bt, std::uint32_t cw_u,
                      const FontFace* font, ThumbnailSource& thumbnails, float opacity, bool rich,
                      const DockPalette& pal) {
  const float o = std::clamp(opacity, 0.0f, 1.0f);
  // Written as a negation so that an opacity that is not a number returns too.
  if (!(o > 0.005f)) return;
  const HoverCardLayout card = hover_card_layout(item, ax, aw, bt, cw_u, font, o, rich);
  const float x = card.x, y = card.y, w = card.w, h = card.h;
  const bool area = card.preview_area;
  const FileCategory c = file_category(item);
  const std::string subtitle = rich ? item_subtitle(item) : std::string();

  if (auto body = rounded_rect_path(x, y, w, h, 12)) {
    fill_path_solid(pixmap, *body, scale_alpha(pal.card_fill.color(), o));
    stroke_path_solid(pixmap, *body, scale_alpha(pal.card_border.color(), o), 1);
  }
  if (auto gloss = rounded_rect_path(x + 12, y + 1, w - 24, 1.2f, 0.6f))
    fill_path_solid(pixmap, *gloss, scale_alpha(pal.top_highlight.color(), o));

  if (!rich) {
    if (font == nullptr) return;
    const std::string t0 = ellipsize_middle(*font, item.name, 13.5f, std::max(w - 24, 8.0f));
    draw_text(pixmap, *font, t0, x + (w - measure_text(*font, t0, 13.5f)) / 2, y + (34 - 13.5f) / 2, 13.5f,
              pal.text_rgb.color(), o);
    return;
  }

  if (area) {
    const Box box{x + 12, y + 12, w - 24, kBoxHeight};
    std::optional<PixmapRef> picture;
    if (c == FileCategory::image) {
      if (item.stagedPath) picture = thumbnails.request_highres(item.id, *item.stagedPath);
      if (!usable(picture)) picture = data_url_picture(thumbnails, item);
      if (usable(picture))
        draw_picture_in_box(pixmap, **picture, box, o, pal);
      else
        kind_icon_in_box(pixmap, c, item, thumbnails, font, x, y, w, pal);
    } else {
      // The preview string may hold a data URL or plain text, so below it is tried as a picture
      // before it is drawn as text.
      if (item.stagedPath) picture = thumbnails.request_native_preview(item.id, *item.stagedPath);
      if (usable(picture)) {
        draw_picture_in_box(pixmap, **picture, box, o, pal);
      } else if (!item.preview) {
        kind_icon_in_box(pixmap, c, item, thumbnails, font, x, y, w, pal);
      } else if (picture = data_url_picture(thumbnails, item); usable(picture)) {
        draw_picture_in_box(pixmap, **picture, box, o, pal);
      } else if (font != nullptr) {
        draw_preview_lines(pixmap, *font, *item.preview, box, o, pal);
      } else {
        kind_icon_in_box(pixmap, c, item, thumbnails, font, x, y, w, pal);
      }
    }
  }

  if (font == nullptr) return;
  const float limit = w - 24;
  const std::string s1 = ellipsize_middle(*font, item.name, 13, limit);
  const float x1 = area ? x + 12 : x + 12 + (limit - measure_text(*font, s1, 13)) / 2;
  // In the 168 high card the name starts at 126, 12 below the box that ends at 114; in the 48 high
  // one it starts at 6.
  const float y1 = y + h - 42;
  draw_text(pixmap, *font, s1, x1, y1, 13, pal.text_rgb.color(), o);
  if (!subtitle.empty()) {
    const std::string s2 = ellipsize_middle(*font, subtitle, 11.5f, limit);
    const float x2 = area ? x + 12 : x + 12 + (limit - measure_text(*font, s2, 11.5f)) / 2;
    draw_text(pixmap, *font, s2, x2, y1 + 18, 11.5f, pal.secondary_text_rgb.color(), o);
  }
}

}  // namespace quorvantel::modules::native_dock::render
