#pragma once
// The dock's 2-D rasteriser: premultiplied 32-bit pixmaps, immutable paths, fills, strokes,
// pixmap draws and 8-bit masks, on cairo image surfaces (pixman underneath) on both targets,
// so the same drawing gives the same bytes everywhere. Only this unit and font.* see cairo.
//
// Pixel bytes are cairo's native order, B, G, R, A in memory (the Windows DIB layout too);
// colours at this interface are 32-bit values with red in bits 0-7, green 8-15, blue 16-23
// and alpha 24-31, straight (not premultiplied).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvantel::modules::native_dock::render {

using Color = std::uint32_t;

constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Color{r} | (Color{g} << 8) | (Color{b} << 16) | (Color{a} << 24);
}
constexpr std::uint8_t red_of(Color c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t green_of(Color c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t blue_of(Color c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t alpha_of(Color c) { return static_cast<std::uint8_t>(c >> 24); }

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

// An immutable outline: quadratic curves are stored as their exact cubics.
class Path {
 public:
  enum class Verb : std::uint8_t { move, line, cubic, close };

  std::span<const Verb> verbs() const { return verbs_; }
  std::span<const Point> points() const { return points_; }

 private:
  friend class PathBuilder;
  std::vector<Verb> verbs_;
  std::vector<Point> points_;  // one per move and line, three per cubic
};

class PathBuilder {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  // Stored as the cubic c1 = p0 + 2/3 (q - p0), c2 = p1 + 2/3 (q - p1).
  void quad_to(float qx, float qy, float x, float y);
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  // None for a path with fewer than two points or any coordinate that is not finite.
  std::optional<Path> finish() &&;

 private:
  void ensure_started();
  Path path_;
  Point last_{};
  Point start_{};
  bool open_ = false;
};

// x' = sx x + tx, y' = sy y + ty: a scale followed by a translation.
struct Transform {
  float sx = 1, sy = 1, tx = 0, ty = 0;
  static constexpr Transform identity() { return {}; }
  static constexpr Transform scale_translate(float sx, float sy, float tx, float ty) { return {sx, sy, tx, ty}; }
};

struct Paint {
  Color color = 0;
  bool anti_alias = true;
};

enum class LineCap : std::uint8_t { butt, round };

// Miter joins and no dash always.
struct Stroke {
  float width = 1;
  float miter_limit = 4;
  LineCap cap = LineCap::butt;
};

enum class FilterQuality : std::uint8_t { nearest, bilinear, bicubic };

struct PixmapPaint {
  float opacity = 1;  // clamped to 0..1
  FilterQuality quality = FilterQuality::nearest;
};

struct Surface;  // the cairo surface behind a pixmap or mask

struct SurfaceDeleter {
  void operator()(Surface* surface) const;
};
using SurfacePtr = std::unique_ptr<Surface, SurfaceDeleter>;

inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxBytes = 256ull * 1024 * 1024;

// An 8-bit coverage mask placed at an integer origin on the canvas: pixels outside it are
// fully masked out, so a mask over one tile clips like a canvas-sized one.
class Mask {
 public:
  // All transparent; none for a zero side, a side over kMaxSide or more than kMaxBytes.
  static std::optional<Mask> create(std::uint32_t width, std::uint32_t height, std::int32_t origin_x = 0,
                                    std::int32_t origin_y = 0);
  // Fills the path (canvas coordinates, non-zero rule) into the mask.
  void fill_path(const Path& path, bool anti_alias, Transform transform);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::int32_t origin_x() const { return origin_x_; }
  std::int32_t origin_y() const { return origin_y_; }
  // Coverage at a mask pixel (mask coordinates).
  std::uint8_t coverage(std::uint32_t x, std::uint32_t y) const;
  Surface* surface() const { return surface_.get(); }

 private:
  SurfacePtr surface_;
  std::uint32_t width_ = 0, height_ = 0;
  std::int32_t origin_x_ = 0, origin_y_ = 0;
};

// A premultiplied pixel as its four channel bytes.
struct Premul {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Premul&) const = default;
};

// A block of pixel memory that pixmaps of changing sizes are laid out in one at a time, so a
// canvas whose size changes every frame reuses its memory instead of allocating anew.
class PixelStore {
 public:
  // None for more than kMaxBytes.
  static std::shared_ptr<PixelStore> create(std::size_t bytes);
  std::size_t capacity() const { return words_.size() * 4; }
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(words_.data()); }

 private:
  explicit PixelStore(std::size_t words) : words_(words) {}
  std::vector<std::uint32_t> words_;
};

class Pixmap {
 public:
  Pixmap() = default;
  Pixmap(Pixmap&&) noexcept = default;
  // The old surface goes before the store it may live in.
  Pixmap& operator=(Pixmap&& other) noexcept {
    surface_ = std::move(other.surface_);
    store_ = std::move(other.store_);
    width_ = other.width_;
    height_ = other.height_;
    return *this;
  }

  // All transparent; none for a zero side, a side over kMaxSide or more than kMaxBytes.
  static std::optional<Pixmap> create(std::uint32_t width, std::uint32_t height);
  // Laid out at the start of `store` (kept alive with the pixmap), stride 4 x width, its
  // pixels left as the store holds them; none for a bad size or a store too small. Only
  // one pixmap may use a store at a time.
  static std::optional<Pixmap> create_in(std::shared_ptr<PixelStore> store, std::uint32_t width,
                                         std::uint32_t height);
  // The store this pixmap lives in; none for a pixmap of its own.
  const std::shared_ptr<PixelStore>& store() const { return store_; }
  // From straight R, G, B, A bytes (width x height x 4); none for a bad size.
  static std::optional<Pixmap> from_straight_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height);
  // From premultiplied R, G, B, A bytes (a ShellPreviewImage), swapped once to our order.
  static std::optional<Pixmap> from_premultiplied_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                       std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::size_t stride() const { return std::size_t{width_} * 4; }

  // The B, G, R, A bytes, rows top-down. Call mark_dirty after writing through them.
  std::span<std::uint8_t> bytes();
  std::span<const std::uint8_t> bytes() const;
  void mark_dirty();

  Premul pixel(std::uint32_t x, std::uint32_t y) const;
  // Every pixel to this colour (source, not blended).
  void clear(Color color = 0);

  void fill_path(const Path& path, const Paint& paint, Transform transform, const Mask* mask);
  void stroke_path(const Path& path, const Paint& paint, const Stroke& stroke, Transform transform, const Mask* mask);
  // Source-over; `transform` maps the source's pixels onto this pixmap.
  void draw_pixmap(const Pixmap& source, const PixmapPaint& paint, Transform transform, const Mask* mask);

  // Straight R, G, B, A bytes (what PNG files hold).
  std::vector<std::uint8_t> to_straight_rgba() const;

  Surface* surface() const { return surface_.get(); }

 private:
  std::shared_ptr<PixelStore> store_;  // before the surface: outlives it
  SurfacePtr surface_;
  std::uint32_t width_ = 0, height_ = 0;
};

// Cached pictures are shared read-only.
using PixmapRef = std::shared_ptr<const Pixmap>;

// 8-bit RGBA PNG with straight alpha, for goldens and debugging.
std::optional<std::string> write_png(const Pixmap& pixmap, const std::filesystem::path& path);  // error text
std::optional<Pixmap> read_png(const std::filesystem::path& path);

// The first cairo call of the process: its static Windows build sets up its locks lazily, so
// start-up makes it on the main thread before any other thread draws.
void prepare_rasteriser();

}  // namespace quorvantel::modules::native_dock::render
