#include "modules/theme_icon/svg_raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quorvantel::modules::theme_icon {
namespace {

constexpr std::uint32_t kMaxSide = 32767;  // cairo's largest image surface

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

void add_path(cairo_t* cr, const PathData& path) {
  using Verb = PathSegment::Verb;
  cairo_new_path(cr);
  for (const auto& s : path) {
    switch (s.verb) {
      case Verb::move: cairo_move_to(cr, s.p[0], s.p[1]); break;
      case Verb::line: cairo_line_to(cr, s.p[0], s.p[1]); break;
      case Verb::cubic: cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]); break;
      case Verb::close: cairo_close_path(cr); break;
    }
  }
}

void draw(cairo_t* cr, const SvgNode& node) {
  if (node.opacity <= 0) return;
  if (node.kind == SvgNode::Kind::path) {
    if (!node.fill || node.path.empty()) return;
    add_path(cr, node.path);
    // One fill and no stroke: the element's opacity and the fill's multiply.
    cairo_set_source_rgba(cr, node.fill->r / 255.0, node.fill->g / 255.0, node.fill->b / 255.0,
                          node.fill_opacity * node.opacity);
    cairo_set_fill_rule(cr, node.fill_rule == FillRule::evenodd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    return;
  }
  // A translucent group is drawn as one layer, so its overlapping children do not show through each other.
  const bool layer = node.opacity < 1;
  if (layer) cairo_push_group(cr);
  for (const auto& child : node.children) draw(cr, child);
  if (layer) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, node.opacity);
  }
}

void place(cairo_t* cr, const SvgDocument& doc, std::uint32_t side) {
  const double s = side / std::max(doc.width, doc.height);
  cairo_translate(cr, (side - doc.width * s) / 2, (side - doc.height * s) / 2);
  cairo_scale(cr, s, s);
  if (!doc.view_box) return;
  const ViewBox& box = *doc.view_box;
  if (doc.preserve_aspect) {
    const double k = std::min(doc.width / box.width, doc.height / box.height);
    cairo_translate(cr, (doc.width - box.width * k) / 2, (doc.height - box.height * k) / 2);
    cairo_scale(cr, k, k);
  } else {
    cairo_scale(cr, doc.width / box.width, doc.height / box.height);
  }
  cairo_translate(cr, -box.x, -box.y);
}

}  // namespace

std::expected<IconImage, RasterError> rasterise(const SvgDocument& document, std::uint32_t side) {
  if (side == 0 || side > kMaxSide) return std::unexpected(RasterError::allocation);
  const int n = static_cast<int>(side);
  const int stride = n * 4;
  // cairo draws straight into the picture's own bytes, which are then made straight RGBA in
  // place: one pixmap's worth of fresh memory instead of two, and on a cold start the page
  // faults of that memory are most of the cost.
  IconImage image;
  image.width = image.height = side;
  image.rgba.resize(std::size_t{side} * side * 4);
  {
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface(
        cairo_image_surface_create_for_data(image.rgba.data(), CAIRO_FORMAT_ARGB32, n, n, stride));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(RasterError::allocation);
    std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(RasterError::allocation);
    place(cr.get(), document, side);
    draw(cr.get(), document.root);
    cr.reset();
    cairo_surface_flush(surface.get());
  }

  bool any = false;
  for (std::uint8_t* px = image.rgba.data(); px != image.rgba.data() + image.rgba.size(); px += 4) {
    // ARGB32 is one native-endian word per pixel, premultiplied.
    std::uint32_t word;
    std::memcpy(&word, px, 4);
    const std::uint32_t a = word >> 24;
    if (a == 0) continue;
    any = true;
    auto straight = [a](std::uint32_t c) {
      return static_cast<std::uint8_t>(a == 255 ? c : std::min(255u, (c * 255 + a / 2) / a));
    };
    px[0] = straight((word >> 16) & 0xff);
    px[1] = straight((word >> 8) & 0xff);
    px[2] = straight(word & 0xff);
    px[3] = static_cast<std::uint8_t>(a);
  }
  if (!any) return std::unexpected(RasterError::all_transparent);
  return image;
}

}  // namespace quorvantel::modules::theme_icon
