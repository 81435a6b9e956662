/*
 * Implements paths, masks and pixmaps on top of cairo image surfaces. PathBuilder records verbs
 * and points and validates them in finish; the fill and stroke methods then replay them through
 * append_path on a short-lived Context. A drawing with a mask takes a detour through with_mask and
 * a layer kept per thread. Pixels are held premultiplied in cairo's own channel order, so the RGBA
 * and PNG functions convert on the way in and out, and code that writes through bytes() has to
 * call mark_dirty afterwards.
 */
#include "modules/native_dock/render/raster.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/augment/convert/image/codecs.hpp"
#include "platform/atomic_file.hpp"
#include "platform/fs.hpp"

namespace quorvantel::modules::native_dock::render {

// Owns one reference to a cairo surface, which SurfaceDeleter gives back before it frees the
// wrapper.
struct Surface {
  cairo_surface_t* cairo;
};

void SurfaceDeleter::operator()(Surface* surface) const {
  if (surface == nullptr) return;
  cairo_surface_destroy(surface->cairo);
  delete surface;
}

namespace {

bool size_allowed(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
  // The product is formed in 64 bits because in 32 it could wrap and pass the test: 40000 x 40000
  // x 4 is 6.4 billion.
  return std::uint64_t{width} * height * bytes_per_pixel <= kMaxBytes;
}

SurfacePtr make_surface(cairo_format_t format, std::uint32_t width, std::uint32_t height) {
  cairo_surface_t* s = cairo_image_surface_create(format, static_cast<int>(width), static_cast<int>(height));
  // On failure cairo returns an error surface, not null, so the status has to be asked for. A
  // surface that succeeds starts zeroed, which makes new pixmaps transparent and new masks empty.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return SurfacePtr(new Surface{s});
}

// One context per operation: a context that went into an error state draws nothing more, so
// none is ever kept for a later shape.
class Context {
 public:
  explicit Context(Surface* target) : cr_(cairo_create(target->cairo)) {}
  ~Context() { cairo_destroy(cr_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  cairo_t* get() const { return cr_; }
  bool ok() const { return cairo_status(cr_) == CAIRO_STATUS_SUCCESS; }

 private:
  cairo_t* cr_;
};

// Takes straight channels; cairo multiplies by the alpha itself, so premultiplying here would
// darken translucent colours.
void set_color(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, red_of(c) / 255.0, green_of(c) / 255.0, blue_of(c) / 255.0, alpha_of(c) / 255.0);
}

// Replaces the context's matrix instead of adding to it, so anything set up earlier, such as a
// translation, is lost. Mask::fill_path needs its translation and therefore does not use this.
void apply_transform(cairo_t* cr, Transform t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, 0, 0, t.sy, t.tx, t.ty);
  cairo_set_matrix(cr, &m);
}

// `at` walks the points in step with the verbs: a move or line uses one, a cubic three, a close
// none. cairo transforms points as they are added, so the matrix must be set before this is
// called.
void append_path(cairo_t* cr, const Path& path) {
  auto points = path.points();
  std::size_t at = 0;
  for (Path::Verb verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::move:
        cairo_move_to(cr, points[at].x, points[at].y);
        at += 1;
        break;
      case Path::Verb::line:
        cairo_line_to(cr, points[at].x, points[at].y);
        at += 1;
        break;
      case Path::Verb::cubic:
        cairo_curve_to(cr, points[at].x, points[at].y, points[at + 1].x, points[at + 1].y, points[at + 2].x,
                       points[at + 2].y);
        at += 3;
        break;
      case Path::Verb::close:
        cairo_close_path(cr);
        break;
    }
  }
}

// The layer a masked drawing goes into before it is painted through the mask. It sits at the
// canvas's own origin (so every sample lands where a group of the canvas would put it, byte
// for byte) and is only ever cleared and drawn within the mask, so making and clearing a
// canvas-sized group per masked shape is saved. One per drawing thread, grown as needed.
Surface* mask_layer(std::uint32_t width, std::uint32_t height) {
  thread_local SurfacePtr layer;
  thread_local std::uint32_t layer_width = 0, layer_height = 0;
  if (!layer || layer_width < width || layer_height < height) {
    // Growing keeps the larger of each side, so wide and tall canvases do not take turns
    // reallocating: a 300 x 400 layer asked for 800 x 100 becomes 800 x 400.
    const std::uint32_t w = std::max(width, layer_width), h = std::max(height, layer_height);
    layer.reset();
    // Zeroed together with the layer, so that a failure below leaves a consistent empty state and
    // the next call starts from its own size alone.
    layer_width = layer_height = 0;
    if (!size_allowed(w, h, 4)) return nullptr;
    layer = make_surface(CAIRO_FORMAT_ARGB32, w, h);
    if (!layer) return nullptr;
    layer_width = w;
    layer_height = h;
  }
  return layer.get();
}

// Draws what `draw` puts on the context it is given onto `cr`'s target, through the mask
// when there is one: the drawing goes into a transparent layer that is then painted through
// the mask at its canvas origin.
template <class Draw>
void with_mask(cairo_t* cr, const Mask* mask, Draw draw) {
  // `draw` must set all the state it needs on the context it receives, since that may be the
  // canvas, a group or the separate layer.
  if (mask == nullptr) {
    draw(cr);
    return;
  }
  cairo_surface_t* target = cairo_get_target(cr);
  Surface* layer = mask_layer(static_cast<std::uint32_t>(cairo_image_surface_get_width(target)),
                              static_cast<std::uint32_t>(cairo_image_surface_get_height(target)));
  // Without a layer the same result comes from a cairo group, which costs a temporary surface for
  // each shape.
  if (layer == nullptr) {
    cairo_push_group(cr);
    draw(cr);
    cairo_pop_group_to_source(cr);
    // The mask origin is in canvas pixels, so the mask must be placed under the identity matrix,
    // not under the drawing's transform.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask->surface()->cairo, mask->origin_x(), mask->origin_y());
    return;
  }
  {
    Context group(layer);
    cairo_t* g = group.get();
    // The layer still holds pixels of earlier shapes. Clipping to the mask's rectangle and
    // clearing it removes those that could show through; leftovers outside it stay hidden because
    // the mask covers nothing there. The clip is fixed in device space, so it survives the matrix
    // that `draw` sets.
    cairo_rectangle(g, mask->origin_x(), mask->origin_y(), mask->width(), mask->height());
    cairo_clip(g);
    cairo_set_operator(g, CAIRO_OPERATOR_CLEAR);
    cairo_paint(g);
    cairo_set_operator(g, CAIRO_OPERATOR_OVER);
    draw(g);
  }
  // Here `draw` only touched the layer's context, so `cr` still has its initial matrix and layer
  // and canvas pixels line up one to one.
  cairo_set_source_surface(cr, layer->cairo, 0, 0);
  cairo_mask_surface(cr, mask->surface()->cairo, mask->origin_x(), mask->origin_y());
}

// Adding 127 rounds to the nearest integer: 200 at alpha 128 becomes 100.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) { return static_cast<std::uint8_t>((c * a + 127) / 255); }
// The way back is not exact: 100 at alpha 128 gives 199, not the 200 it came from. A channel above
// its alpha would pass 255 and is capped; alpha 0 has no colour to recover and would divide by
// zero.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  return static_cast<std::uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

}  // namespace

// --- paths -----------------------------------------------------------------------------------

void PathBuilder::ensure_started() {
  // After close(), last_ is the start of the closed contour, so drawing on without a move begins a
  // new contour there.
  if (!open_) move_to(last_.x, last_.y);
}

void PathBuilder::move_to(float x, float y) {
  path_.verbs_.push_back(Path::Verb::move);
  path_.points_.push_back({x, y});
  last_ = start_ = {x, y};
  open_ = true;
}

void PathBuilder::line_to(float x, float y) {
  ensure_started();
  path_.verbs_.push_back(Path::Verb::line);
  path_.points_.push_back({x, y});
  last_ = {x, y};
}

// Stores the curve as the cubic with the same shape, since Path has no quadratic verb. Each
// control point lies two thirds of the way from an end to q: for x from 0 to 6 with q at 3 they
// are 2 and 4.
void PathBuilder::quad_to(float qx, float qy, float x, float y) {
  ensure_started();
  const Point p0 = last_;
  constexpr float third2 = 2.0f / 3.0f;
  cubic_to(p0.x + third2 * (qx - p0.x), p0.y + third2 * (qy - p0.y), x + third2 * (qx - x), y + third2 * (qy - y), x,
           y);
}

void PathBuilder::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
  ensure_started();
  path_.verbs_.push_back(Path::Verb::cubic);
  path_.points_.insert(path_.points_.end(), {{x1, y1}, {x2, y2}, {x, y}});
  last_ = {x, y};
}

void PathBuilder::close() {
  // An open contour has at least its move verb, so back() is valid whenever it is reached. Closing
  // twice or before any move does nothing.
  if (!open_ || path_.verbs_.back() == Path::Verb::close) return;
  path_.verbs_.push_back(Path::Verb::close);
  last_ = start_;
  open_ = false;
}

// Moves the points out, so the builder is spent afterwards. A single point makes no shape, and one
// coordinate that is not finite refuses the whole path, which lets shape code such as fill_circle
// skip its own checks.
std::optional<Path> PathBuilder::finish() && {
  if (path_.points_.size() < 2) return std::nullopt;
  for (const Point& p : path_.points_) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  }
  return std::move(path_);
}

// --- masks -----------------------------------------------------------------------------------

std::optional<Mask> Mask::create(std::uint32_t width, std::uint32_t height, std::int32_t origin_x,
                                 std::int32_t origin_y) {
  if (!size_allowed(width, height, 1)) return std::nullopt;
  Mask mask;
  mask.surface_ = make_surface(CAIRO_FORMAT_A8, width, height);
  if (!mask.surface_) return std::nullopt;
  mask.width_ = width;
  mask.height_ = height;
  // The origin is the canvas position of the mask's top left pixel, so a small mask can serve one
  // region of a large canvas.
  mask.origin_x_ = origin_x;
  mask.origin_y_ = origin_y;
  return mask;
}

void Mask::fill_path(const Path& path, bool anti_alias, Transform transform) {
  Context c(surface_.get());
  cairo_t* cr = c.get();
  // Shifts canvas coordinates into the mask: with origin (100, 40), canvas point (110, 45) lands
  // on mask pixel (10, 5). The path's transform is added after this so that it applies to the
  // points first and does not scale the origin.
  cairo_translate(cr, -origin_x_, -origin_y_);
  cairo_matrix_t m;
  cairo_matrix_init(&m, transform.sx, 0, 0, transform.sy, transform.tx, transform.ty);
  cairo_transform(cr, &m);
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // An A8 surface keeps only alpha, so the colour is irrelevant. Fills are laid over what is
  // there, so several paths add up to their union.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  append_path(cr, path);
  cairo_fill(cr);
  cairo_surface_flush(surface_->cairo);
}

// x and y count from the mask's own corner, not the canvas, and must lie inside it. Rows may be
// padded, hence the stride instead of the width.
std::uint8_t Mask::coverage(std::uint32_t x, std::uint32_t y) const {
  cairo_surface_flush(surface_->cairo);
  const unsigned char* data = cairo_image_surface_get_data(surface_->cairo);
  return data[std::size_t{y} * static_cast<std::size_t>(cairo_image_surface_get_stride(surface_->cairo)) + x];
}

// --- pixmaps ---------------------------------------------------------------------------------

std::optional<Pixmap> Pixmap::create(std::uint32_t width, std::uint32_t height) {
  if (!size_allowed(width, height, 4)) return std::nullopt;
  Pixmap pixmap;
  pixmap.surface_ = make_surface(CAIRO_FORMAT_ARGB32, width, height);
  // cairo pads rows to its own alignment; 32-bit pixels need none, and callers rely on 4 x width.
  if (!pixmap.surface_ || cairo_image_surface_get_stride(pixmap.surface_->cairo) != static_cast<int>(width * 4)) {
    return std::nullopt;
  }
  pixmap.width_ = width;
  pixmap.height_ = height;
  return pixmap;
}

std::shared_ptr<PixelStore> PixelStore::create(std::size_t bytes) {
  if (bytes > kMaxBytes) return nullptr;
  // Rounds up to whole 32-bit words: 10 bytes give (10 + 3) / 4 = 3.
  return std::shared_ptr<PixelStore>(new PixelStore((bytes + 3) / 4));
}

std::optional<Pixmap> Pixmap::create_in(std::shared_ptr<PixelStore> store, std::uint32_t width,
                                        std::uint32_t height) {
  if (!store || !size_allowed(width, height, 4) || std::size_t{width} * height * 4 > store->capacity())
    return std::nullopt;
  // The surface draws straight into the store's memory, which cairo does not clear: the pixmap
  // starts with whatever the store holds, and pixmaps on the same store share pixels. Keeping the
  // shared pointer in the pixmap keeps that memory alive.
  cairo_surface_t* s = cairo_image_surface_create_for_data(store->data(), CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                           static_cast<int>(height), static_cast<int>(width * 4));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return std::nullopt;
  }
  Pixmap pixmap;
  pixmap.store_ = std::move(store);
  pixmap.surface_ = SurfacePtr(new Surface{s});
  pixmap.width_ = width;
  pixmap.height_ = height;
  return pixmap;
}

namespace {
template <bool Premultiplied>
std::optional<Pixmap> from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // The exact size is required because the loop below takes its bounds from the input alone.
  if (rgba.size() != std::size_t{width} * height * 4) return std::nullopt;
  auto pixmap = Pixmap::create(width, height);
  if (!pixmap) return std::nullopt;
  auto out = pixmap->bytes();
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const std::uint8_t a = rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t v = rgba[i + static_cast<std::size_t>(c)];
      // Reverses red, green and blue, as cairo's 32-bit pixel lies in memory as blue, green, red,
      // alpha on a little-endian machine. A premultiplied channel may not exceed its alpha, so 200
      // at alpha 128 is cut to 128, while a straight 200 becomes 100.
      out[i + 2 - static_cast<std::size_t>(c)] = Premultiplied ? std::min(v, a) : premultiply(v, a);
    }
    out[i + 3] = a;
  }
  // The pixels were written behind cairo's back, so it has to be told before it next uses the
  // surface.
  pixmap->mark_dirty();
  return pixmap;
}
}  // namespace

std::optional<Pixmap> Pixmap::from_straight_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                 std::uint32_t height) {
  return from_rgba<false>(rgba, width, height);
}

std::optional<Pixmap> Pixmap::from_premultiplied_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                      std::uint32_t height) {
  return from_rgba<true>(rgba, width, height);
}

// Flushing completes pending cairo drawing before the memory is touched directly. The span points
// into the surface and is valid only while that lives.
std::span<std::uint8_t> Pixmap::bytes() {
  cairo_surface_flush(surface_->cairo);
  return {cairo_image_surface_get_data(surface_->cairo), stride() * height_};
}

std::span<const std::uint8_t> Pixmap::bytes() const {
  cairo_surface_flush(surface_->cairo);
  return {cairo_image_surface_get_data(surface_->cairo), stride() * height_};
}

void Pixmap::mark_dirty() { cairo_surface_mark_dirty(surface_->cairo); }

// Returns premultiplied channels, reordered to red first. x and y must lie inside the pixmap.
Premul Pixmap::pixel(std::uint32_t x, std::uint32_t y) const {
  const std::uint8_t* p = bytes().data() + std::size_t{y} * stride() + std::size_t{x} * 4;
  return {p[2], p[1], p[0], p[3]};
}

void Pixmap::clear(Color color) {
  Context c(surface_.get());
  // SOURCE replaces the pixels, alpha included; the default operator would blend, and clearing to
  // a transparent colour would change nothing.
  cairo_set_operator(c.get(), CAIRO_OPERATOR_SOURCE);
  set_color(c.get(), color);
  cairo_paint(c.get());
}

void Pixmap::fill_path(const Path& path, const Paint& paint, Transform transform, const Mask* mask) {
  Context c(surface_.get());
  with_mask(c.get(), mask, [&](cairo_t* cr) {
    apply_transform(cr, transform);
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    set_color(cr, paint.color);
    append_path(cr, path);
    cairo_fill(cr);
  });
}

void Pixmap::stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, Transform transform,
                         const Mask* mask) {
  // The negated comparison refuses a NaN width along with zero and negative ones.
  if (!(stroke.width > 0) || !std::isfinite(stroke.width)) return;
  Context c(surface_.get());
  with_mask(c.get(), mask, [&](cairo_t* cr) {
    apply_transform(cr, transform);
    cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // The width is in the path's units and is scaled by the transform when stroked: width 2 at
    // scale 1.5 covers 3 pixels.
    cairo_set_line_width(cr, stroke.width);
    cairo_set_miter_limit(cr, stroke.miter_limit);
    cairo_set_line_cap(cr, stroke.cap == LineCap::round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    set_color(cr, paint.color);
    append_path(cr, path);
    cairo_stroke(cr);
  });
}

void Pixmap::draw_pixmap(const Pixmap& source, const PixmapPaint& paint, Transform transform, const Mask* mask) {
  // A scale of zero or one that is not finite has no inverse: nothing to draw.
  if (!std::isfinite(transform.sx) || !std::isfinite(transform.sy) || !std::isfinite(transform.tx) ||
      !std::isfinite(transform.ty) || transform.sx == 0 || transform.sy == 0) {
    return;
  }
  const float opacity = std::isnan(paint.opacity) ? 0.0f : std::clamp(paint.opacity, 0.0f, 1.0f);
  Context c(surface_.get());
  with_mask(c.get(), mask, [&](cairo_t* cr) {
    apply_transform(cr, transform);
    // cairo ties a source to the matrix in force when it is set, so this must follow
    // apply_transform. With sx 0.5 and tx 10, source column 40 lands at 10 + 20 = 30.
    cairo_set_source_surface(cr, source.surface_->cairo, 0, 0);
    cairo_filter_t filter = CAIRO_FILTER_NEAREST;
    if (paint.quality == FilterQuality::bilinear) filter = CAIRO_FILTER_BILINEAR;
    if (paint.quality == FilterQuality::bicubic) filter = CAIRO_FILTER_BEST;
    // The filter belongs to the pattern that setting the source has just created, so it cannot be
    // chosen earlier.
    cairo_pattern_set_filter(cairo_get_source(cr), filter);
    cairo_paint_with_alpha(cr, opacity);
  });
}

// Treats the pixels as one unbroken run, which holds because create and create_in both ensure rows
// of exactly 4 x width bytes.
std::vector<std::uint8_t> Pixmap::to_straight_rgba() const {
  auto in = bytes();
  std::vector<std::uint8_t> out(in.size());
  for (std::size_t i = 0; i < in.size(); i += 4) {
    const std::uint8_t a = in[i + 3];
    out[i] = unpremultiply(in[i + 2], a);
    out[i + 1] = unpremultiply(in[i + 1], a);
    out[i + 2] = unpremultiply(in[i], a);
    out[i + 3] = a;
  }
  return out;
}

// --- PNG -------------------------------------------------------------------------------------

std::optional<std::string> write_png(const Pixmap& pixmap, const std::filesystem::path& path) {
  // The returned string is the error text, so an empty optional means success. Encoding finishes
  // before the file is written, so a failed encode leaves the path untouched.
  augment::convert::image::Image image;
  image.width = pixmap.width();
  image.height = pixmap.height();
  image.rgba = pixmap.to_straight_rgba();
  auto encoded = augment::convert::image::codec::encode_png(image);
  if (!encoded) return encoded.error();
  auto written = platform::write_file(
      path, std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size()));
  if (!written) return written.error().message;
  return std::nullopt;
}

// A file that cannot be read, decoded or held within the size limits gives none, without saying
// which.
std::optional<Pixmap> read_png(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path.generic_string());
  if (!bytes) return std::nullopt;
  auto decoded = augment::convert::image::codec::decode_png(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!decoded) return std::nullopt;
  const auto& image = decoded->image;
  return Pixmap::from_straight_rgba(image.rgba, image.width, image.height);
}

// Draws one triangle on a throwaway pixmap, so its only lasting effect is that cairo's fill code
// has run once. Failure is silent.
void prepare_rasteriser() {
  auto pixmap = Pixmap::create(1, 1);
  if (!pixmap) return;
  PathBuilder b;
  b.move_to(0, 0);
  b.line_to(1, 0);
  b.line_to(1, 1);
  b.close();
  if (auto path = std::move(b).finish()) pixmap->fill_path(*path, Paint{}, Transform::identity(), nullptr);
}

}  // namespace quorvantel::modules::native_dock::render
