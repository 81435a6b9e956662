/*
 * Extracts pictures from a parsed PDF and writes them beside an HTML or Markdown document that
 * refers to them. JPEG and JPEG 2000 data is taken over as embedded, Flate samples are re-encoded
 * as PNG, and pictures that cannot be handled are skipped. The result is a folder item holding the
 * document and an "images" subfolder. When parsing fails, or no picture is extracted or written,
 * the conversion falls back to a text-only file.
 */
#include "modules/augment/convert/document/pdf_images.hpp"

#include <fmt/format.h>

#include "log/log.hpp"
#include "modules/augment/convert/document/convert_document.hpp"
#include "modules/augment/convert/document/output.hpp"
#include "modules/augment/convert/document/pdf_layout.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/output_item.hpp"
#include "platform/fs.hpp"
#include "platform/names.hpp"

namespace quorvantel::modules::augment::convert::document {

namespace {

namespace img = convert::image;
using Bytes = std::vector<std::uint8_t>;

// Expands tightly packed 1- or 3-channel samples to opaque RGBA and encodes that. Too little data
// is an error, while surplus bytes at the end are ignored.
std::expected<Bytes, AugmentError> raw_to_png(std::span<const std::uint8_t> raw, std::uint32_t width,
                                              std::uint32_t height, int channels, std::string_view what) {
  // The product is formed in 64 bits, as 70,000 x 70,000 pixels would already overflow 32. A 2 x 2
  // RGB picture needs 2 * 2 * 3 = 12 bytes.
  const std::uint64_t expected = std::uint64_t{width} * height * static_cast<std::uint64_t>(channels);
  if (raw.size() < expected) {
    return std::unexpected(AugmentError::image(fmt::format("raw {} buffer too small ({} bytes, expected {})", what,
                                                           raw.size(), expected)));
  }
  auto image = img::make_image(width, height);
  if (!image) return std::unexpected(AugmentError::image("PNG encode failed: " + image.error()));
  // Marks the image as grey for the encoder, although its pixels are stored as RGBA.
  image->grey = channels == 1;
  std::uint8_t* out = image->rgba.data();
  const std::uint8_t* in = raw.data();
  for (std::size_t i = 0, n = image->pixel_count(); i < n; ++i, out += 4) {
    if (channels == 1) {
      // One sample fills red, green and blue, so a grey value of 128 becomes 128, 128, 128, 255.
      out[0] = out[1] = out[2] = *in++;
    } else {
      out[0] = in[0], out[1] = in[1], out[2] = in[2];
      in += 3;
    }
    out[3] = 255;
  }
  auto png = img::encode_png(*image);
  if (!png) return std::unexpected(AugmentError::image("PNG encode failed: " + png.error()));
  return std::move(*png);
}

// Formats a filter chain for the log, such as ["ASCII85Decode", "LZWDecode"]; an empty chain gives
// [].
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", names[i]);
  return out + "]";
}

bool has_filter(const std::vector<std::string>& filters, std::string_view name) {
  return std::find(filters.begin(), filters.end(), name) != filters.end();
}

// A Flate picture of 8-bit grey or RGB samples, re-encoded as PNG; none when skipped.
std::optional<ExtractedImage> flate_image(const pdf::ImageStream& image) {
  const std::string id = pdf::describe(image.id);
  // A missing dimension becomes 0 and is rejected together with zero and negative ones, before the
  // values are converted to unsigned.
  const std::int64_t width = image.width.value_or(0);
  const std::int64_t height = image.height.value_or(0);
  if (width <= 0 || height <= 0) return std::nullopt;
  // A missing bit depth is taken as 8. Other depths are skipped because raw_to_png reads one byte
  // per sample.
  if (const std::int64_t bits = image.bits_per_component.value_or(8); bits != 8) {
    log::debug(log_target, "extract_pdf_images: skipping image {} with unsupported bits-per-component {}", id, bits);
    return std::nullopt;
  }
  // The colour space decides how much to inflate, so it is looked at before decoding.
  const std::string& space = image.colour_space;
  // Both the full names and their short forms are accepted.
  const bool grey = space == "DeviceGray" || space == "G";
  if (!grey && space != "DeviceRGB" && space != "RGB") {
    log::debug(log_target, "extract_pdf_images: skipping image {} with unsupported colour space {}", id, space);
    return std::nullopt;
  }
  // The declared dimensions come from the document, so they are checked before they set how much
  // is inflated and allocated.
  if (auto fits = img::check_decoded_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
      !fits) {
    log::debug(log_target, "extract_pdf_images: PNG re-encode failed for {}: {}", id,
               AugmentError::image("PNG encode failed: " + fits.error()).text());
    return std::nullopt;
  }
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  const int channels = grey ? 1 : 3;
  // The argument is the exact sample count: 100 x 50 pixels give 5,000 bytes in grey and 15,000 in
  // RGB. Data that comes out shorter is caught in raw_to_png.
  auto raw = image.decoded(std::uint64_t{w} * h * static_cast<std::uint64_t>(channels));
  if (!raw) {
    log::debug(log_target, "extract_pdf_images: decompression failed for {}: {}", id, raw.error());
    return std::nullopt;
  }
  auto png = grey ? gray_to_png(*raw, w, h) : rgb_to_png(*raw, w, h);
  if (!png) {
    log::debug(log_target, "extract_pdf_images: PNG re-encode failed for {}: {}", id, png.error().text());
    return std::nullopt;
  }
  return ExtractedImage{std::move(*png), "png"};
}

// The embedded bytes already form a complete image file, so they are kept without re-encoding. An
// empty result is dropped, since it would only produce an empty file and a dead reference.
std::optional<ExtractedImage> embedded_image(const pdf::ImageStream& image, std::string extension) {
  auto bytes = image.embedded_file(pdf::max_document_bytes);
  if (!bytes) {
    log::debug(log_target, "extract_pdf_images: decompression failed for {}: {}", pdf::describe(image.id), bytes.error());
    return std::nullopt;
  }
  if (bytes->empty()) return std::nullopt;
  return ExtractedImage{std::move(*bytes), std::move(extension)};
}

// Numbers are padded to three digits and grow beyond that: 7 gives "img-007.png" and 1000 gives
// "img-1000.png".
std::string image_file_name(std::size_t number, std::string_view extension) {
  return fmt::format("img-{:03}.{}", number, extension);
}

}  // namespace

std::expected<Bytes, AugmentError> gray_to_png(std::span<const std::uint8_t> raw, std::uint32_t width,
                                               std::uint32_t height) {
  return raw_to_png(raw, width, height, 1, "gray");
}

std::expected<Bytes, AugmentError> rgb_to_png(std::span<const std::uint8_t> raw, std::uint32_t width,
                                              std::uint32_t height) {
  return raw_to_png(raw, width, height, 3, "RGB(A)");
}

// Collects the pictures in the order the document walk delivers them, which later sets their
// numbers. One that cannot be extracted is left out without ending the walk.
std::vector<ExtractedImage> extract_pdf_images(const pdf::Document& document) {
  std::vector<ExtractedImage> images;
  document.for_each_image([&](const pdf::ImageStream& image) {
    std::optional<ExtractedImage> extracted;
    // The image formats are tested before Flate because a chain may hold both. A JPEG wrapped in
    // Flate would otherwise reach flate_image and have its file bytes taken for raw samples.
    if (has_filter(image.filters, "DCTDecode")) {
      extracted = embedded_image(image, "jpg");
    } else if (has_filter(image.filters, "JPXDecode")) {
      extracted = embedded_image(image, "jp2");
    } else if (has_filter(image.filters, "FlateDecode")) {
      extracted = flate_image(image);
    } else {
      log::debug(log_target, "extract_pdf_images: skipping image {} with unsupported filter chain {}",
                 pdf::describe(image.id), quoted_list(image.filters));
    }
    if (extracted) images.push_back(std::move(*extracted));
  });
  return images;
}

std::expected<state::StashItem, AugmentError> convert_pdf_with_images(const state::StashItem& item,
                                                                      std::string_view source_path,
                                                                      state::DocumentFormat format,
                                                                      std::string_view text,
                                                                      const std::filesystem::path& folder) {
  // Opens the document for callers that have only its path; a failed open is passed on and leads
  // to the text-only fallback.
  return convert_pdf_with_images(item, source_path, format, text, pdf::open_file(platform::path_from_utf8(source_path)),
                                 folder);
}

std::expected<state::StashItem, AugmentError> convert_pdf_with_images(
    const state::StashItem& item, std::string_view source_path, state::DocumentFormat format, std::string_view text,
    const std::expected<pdf::Document, std::string>& document, const std::filesystem::path& folder) {
  const std::string title = document_title(source_path);
  // The caller already has the text, so a document that cannot be parsed costs the pictures but
  // not the conversion.
  if (!document) {
    log::warn(log_target,
              "convert_pdf_with_images: image extraction failed for {}: {}; falling back to text-only output",
              source_path, AugmentError::image("PDF parse failed: " + document.error()).text());
    return write_text_result(item, title, text, format, folder);
  }
  std::vector<ExtractedImage> images = extract_pdf_images(*document);
  if (images.empty()) return write_text_result(item, title, text, format, folder);

  // document_title does not return "." or "..", so this stays a subfolder of the given folder.
  const std::filesystem::path item_folder = folder / platform::path_from_utf8(title);
  const std::filesystem::path images_folder = item_folder / "images";
  if (auto made = platform::create_dirs(images_folder); !made) {
    // Part of the folder chain may already exist when creation fails.
    empty_folder(folder);
    return std::unexpected(AugmentError::io(made.error()));
  }

  std::vector<std::string> references;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // The number comes from the position in the list, not from the count of files written. If the
    // second of three writes fails, the references are img-001 and img-003.
    const std::string name = image_file_name(i + 1, images[i].extension);
    const std::filesystem::path file = images_folder / name;
    const auto& bytes = images[i].bytes;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto written = platform::write_file(file, view); !written) {
      log::warn(log_target, "convert_pdf_with_images: failed to write {}: {}; skipping this image so the conversion can complete",
                platform::path_to_display(file), written.error().message);
      continue;
    }
    // Recorded after a successful write, so the document does not refer to a picture that failed.
    // The path is relative to item_folder, where the document goes, and uses "/" on every platform
    // because it is a link.
    references.push_back("images/" + name);
  }
  // Frees the picture bytes before the document is built; from here on the references are enough.
  images.clear();
  if (references.empty()) {
    // No picture could be written. The title and images folders go first, so the text-only file
    // ends up alone in the folder.
    empty_folder(folder);
    return write_text_result(item, title, text, format, folder);
  }

  const bool html = format == state::DocumentFormat::html;
  const std::string content =
      html ? pdf_text_to_html_page(title, text, references) : pdf_text_to_markdown(title, text, references);
  const std::filesystem::path document_file = item_folder / platform::path_from_utf8(title + (html ? ".html" : ".md"));
  if (auto written = platform::write_file(document_file, content); !written) {
    // Removes the pictures as well, since without the document the result is incomplete.
    empty_folder(folder);
    return std::unexpected(AugmentError::io(written.error()));
  }

  // The item stands for the whole folder, so its name is the title without an extension, while the
  // preview shows the start of the document inside.
  return output_item(item, {.path = item_folder,
                            .name = title,
                            .kind = state::StashItemKind::folder,
                            .mimeType = "inode/directory",
                            .preview = preview_of(content)});
}

}  // namespace quorvantel::modules::augment::convert::document
