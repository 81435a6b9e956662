/*
 * Chooses which source makes a file's preview and logs the outcome. generate refuses special
 * files, then hands the platform's sources and log words to generate_with, which holds the actual
 * order: the PDF renderer first for PDF names, then the thumbnailer. Because sources and words are
 * parameters there, the same order can run over substitutes.
 */
#include "modules/shell_preview/shell_preview.hpp"

#include "log/log.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"
#include "util/file_name.hpp"

namespace quorvantel::modules::shell_preview {

// A const at namespace scope has internal linkage by default; the extern declaration in the header
// is what makes these two tables visible to other sources.
const SourceWords windows_words{
    .pdf_renderer = "Windows.Data.Pdf",
    .pdf_fallback = "falling back to IShellItemImageFactory (will only succeed if a PDF thumbnail provider is "
                    "registered, e.g. Edge / Adobe Reader)",
    .thumbnailer = "IShellItemImageFactory",
    .thumbnail_absent = "the OS shell has no thumbnail for this file type, popover will fall back to text / icon",
};

const SourceWords linux_words{
    .pdf_renderer = "poppler",
    .pdf_fallback = "falling back to the image decoders and the freedesktop thumbnail cache (will only succeed if "
                    "a desktop thumbnailer already stored a thumbnail for it)",
    .thumbnailer = "image decoders / freedesktop thumbnail cache",
    .thumbnail_absent = "not an image we decode and no up-to-date cached thumbnail, popover will fall back to "
                        "text / icon",
};

// The comparison is with lower-case text only, so the match in any letter case rests on
// file_name_extension.
bool has_pdf_extension(std::string_view path) {
  return util::file_name_extension(path, util::LeadingDot::starts_extension) == "pdf";
}

namespace {

// One source's picture with its OK record, or nothing with its warn record.
template <class Source>
std::optional<ShellPreviewImage> attempt(const Source& source, std::string_view path, std::uint32_t target,
                                         std::string_view name, std::string_view after_none) {
  // The source must be set, since calling an empty std::function throws std::bad_function_call.
  if (auto image = source(path, target)) {
    log::info(log_target, "shell_preview: {} OK path={} → {}x{}", name, path, image->width, image->height);
    return image;
  }
  log::warn(log_target, "shell_preview: {} returned None path={} -- {}", name, path, after_none);
  return std::nullopt;
}

}  // namespace

std::optional<ShellPreviewImage> generate_with(std::string_view path, std::uint32_t target, const Sources& sources,
                                               const SourceWords& words) {
  log::debug(log_target, "shell_preview::generate path={} target_px={}", path, target);
  if (has_pdf_extension(path)) {
    // A refused PDF goes on to the thumbnailer with the same target, so one call can log two
    // warnings.
    if (auto page = attempt(sources.render_pdf_first_page, path, target, words.pdf_renderer, words.pdf_fallback)) {
      return page;
    }
  }
  return attempt(sources.shell_thumb, path, target, words.thumbnailer, words.thumbnail_absent);
}

// A path without metadata is not refused here; it passes on to the sources, which check for the
// file themselves.
std::optional<ShellPreviewImage> generate(std::string_view path, std::uint32_t target) {
  // The sources open the file by name: a FIFO would stop them, a device never end.
  if (const auto meta = platform::metadata(platform::path_from_utf8(path));
      meta && meta->kind == platform::EntryKind::other) {
    log::warn(log_target, "shell_preview: no preview: {} is not a regular file", path);
    return std::nullopt;
  }
  // Built on the first call and reused by later ones; initialisation of a local static is
  // thread-safe.
  static const Sources platform{.render_pdf_first_page = render_pdf_first_page, .shell_thumb = shell_thumb};
  return generate_with(path, target, platform, platform_words());
}

}  // namespace quorvantel::modules::shell_preview
