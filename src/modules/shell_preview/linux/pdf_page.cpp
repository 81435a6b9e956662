// First PDF pages on Linux: poppler renders the page into a cairo image surface, on white
// like the Windows renderer's default background.

#include <cairo.h>
#include <poppler.h>

#include <memory>
#include <string>

#include "log/log.hpp"
#include "modules/augment/convert/image/image.hpp"
#include "modules/shell_preview/pixels.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "platform/fs.hpp"
#include "platform/linux/glib.hpp"
#include "platform/names.hpp"
#include "util/utf8.hpp"

namespace quorvantel::modules::shell_preview {

namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

// Each failure returns nothing, and those from opening the document onwards are logged. The page
// size in points gives a pixel size, the page is drawn at that size, and the surface's words are
// converted into the preview.
std::optional<ShellPreviewImage> render_pdf_first_page(std::string_view path, std::uint32_t target) {
  if (!platform::metadata(platform::path_from_utf8(path)) || !util::is_valid_utf8(path)) return std::nullopt;
  const auto uri = platform::file_uri(path);
  if (!uri) return std::nullopt;

  GError* error = nullptr;
  std::unique_ptr<PopplerDocument, platform::GObjectUnref> document(poppler_document_new_from_file(uri->c_str(), nullptr, &error));
  if (!document) {
    log::warn(pdf_log_target, "linux_pdf: poppler could not open the document (encrypted / malformed PDF?) path={} err={}",
              path, platform::gerror_text(error));
    // Freed only after the log call above has used its text.
    g_clear_error(&error);
    return std::nullopt;
  }
  if (poppler_document_get_n_pages(document.get()) <= 0) {
    log::warn(pdf_log_target, "linux_pdf: PDF has 0 pages path={}", path);
    return std::nullopt;
  }
  std::unique_ptr<PopplerPage, platform::GObjectUnref> page(poppler_document_get_page(document.get(), 0));
  if (!page) {
    log::warn(pdf_log_target, "linux_pdf: poppler_document_get_page(0) failed path={}", path);
    return std::nullopt;
  }
  // There are 72 points to an inch, so a 612 x 792 page counts as 816 x 1056 pixels before the
  // target is applied.
  double width = 0, height = 0;  // points
  poppler_page_get_size(page.get(), &width, &height);
  // Sizes are chosen in device-independent pixels (96 per inch), as on Windows.
  const auto size = choose_render_size(width * 96.0 / 72.0, height * 96.0 / 72.0, target);
  if (!size) {
    log::warn(pdf_log_target, "linux_pdf: page has non-positive size path={} w={} h={}", path, width, height);
    return std::nullopt;
  }
  // Checked before the surface is made, so a refused size costs no pixel memory.
  if (auto ok = augment::convert::image::check_decoded_size(size->width, size->height); !ok) {
    log::warn(pdf_log_target, "linux_pdf: render size {}x{} refused path={} err={}", size->width, size->height, path,
              ok.error());
    return std::nullopt;
  }

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size->width), static_cast<int>(size->height)));
  // Cairo reports failure through an error surface, not a null pointer, so the status has to be
  // asked for.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    log::warn(pdf_log_target, "linux_pdf: cannot make a {}x{} surface path={} err={}", size->width, size->height, path,
              cairo_status_to_string(cairo_surface_status(surface.get())));
    return std::nullopt;
  }
  {
    // The inner scope ends the context before the pixels are read.
    std::unique_ptr<cairo_t, ContextDestroy> cr(cairo_create(surface.get()));
    // A new ARGB32 surface is transparent, and a page need not paint its own background, so white
    // goes down first.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Maps points to pixels: 612 points on 816 pixels scale by 1.333. Each axis has its own
    // factor, so the page fills the chosen size even where rounding shifted the proportions.
    cairo_scale(cr.get(), size->width / width, size->height / height);
    poppler_page_render(page.get(), cr.get());
    // A cairo context keeps its first error, so this one check covers the painting, scaling and
    // rendering above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      log::warn(pdf_log_target, "linux_pdf: rendering failed path={} err={}", path,
                cairo_status_to_string(cairo_status(cr.get())));
      return std::nullopt;
    }
  }
  // Cairo requires a flush before its pixel memory is read directly, so that pending drawing is
  // finished.
  cairo_surface_flush(surface.get());
  // The stride is passed along because rows may be padded beyond four bytes per pixel. The memory
  // belongs to the surface and goes with it on return.
  return argb32_words_to_preview(cairo_image_surface_get_data(surface.get()),
                                 static_cast<std::size_t>(cairo_image_surface_get_stride(surface.get())), size->width,
                                 size->height);
}

}  // namespace quorvantel::modules::shell_preview
