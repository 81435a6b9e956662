#pragma once
// Native previews: a picture of a stashed file made by the operating system rather than by
// our own decoders. PDFs get their first page rendered; every other file (and a PDF the
// renderer refuses) gets the system's thumbnail. Nothing is returned as an error: every
// failure is logged and gives no picture.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvantel::modules::shell_preview {

inline constexpr std::string_view log_target = "quorvantel_lib::modules::shell_preview";
inline constexpr std::string_view thumb_log_target = "quorvantel_lib::modules::shell_preview::windows_impl";
inline constexpr std::string_view pdf_log_target = "quorvantel_lib::modules::shell_preview::windows_pdf";

// R, G, B, A per pixel, rows top-down without padding, colour premultiplied by alpha.
struct ShellPreviewImage {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0;         // at least 1
  std::uint32_t height = 0;        // at least 1
};

// The platform's two sources of pictures; both block until the system has answered.
struct Sources {
  std::function<std::optional<ShellPreviewImage>(std::string_view path, std::uint32_t target)> render_pdf_first_page;
  std::function<std::optional<ShellPreviewImage>(std::string_view path, std::uint32_t size)> shell_thumb;
};

// How the dispatcher's log lines name the platform's sources.
struct SourceWords {
  std::string_view pdf_renderer;      // "Windows.Data.Pdf"
  std::string_view pdf_fallback;      // what happens after the renderer gave nothing
  std::string_view thumbnailer;       // "IShellItemImageFactory"
  std::string_view thumbnail_absent;  // what the caller falls back to
};

// The words of the Windows build, and of the Linux build, which has other sources.
extern const SourceWords windows_words;
extern const SourceWords linux_words;

// True when the file name's text after its last '.' is "pdf" in any letter case.
bool has_pdf_extension(std::string_view path);

// A preview of the file at about `target` pixels, from the platform's sources.
std::optional<ShellPreviewImage> generate(std::string_view path, std::uint32_t target);

// The same dispatch over the given sources, logging with the given words.
std::optional<ShellPreviewImage> generate_with(std::string_view path, std::uint32_t target, const Sources& sources,
                                               const SourceWords& words);

// This build's sources: the operating system's previews (implemented per platform).
std::optional<ShellPreviewImage> render_pdf_first_page(std::string_view path, std::uint32_t target);
std::optional<ShellPreviewImage> shell_thumb(std::string_view path, std::uint32_t size);
const SourceWords& platform_words();

}  // namespace quorvantel::modules::shell_preview
