#pragma once
// PDF conversion with images: the PDF's text laid out as Markdown or HTML next to an
// "images" folder holding its embedded JPEG, JPEG 2000 and 8-bit grey or RGB Flate
// pictures, as a folder item; the text-only document when no image can be had.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modules/augment/error.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "state/conversion.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::modules::augment::convert::document {

struct ExtractedImage {
  std::vector<std::uint8_t> bytes;
  std::string extension;  // "jpg", "jp2" or "png"
};

// PNG files of raw 8-bit samples; the buffer must hold at least width x height (x 3) bytes.
std::expected<std::vector<std::uint8_t>, AugmentError> gray_to_png(std::span<const std::uint8_t> raw,
                                                                   std::uint32_t width, std::uint32_t height);
std::expected<std::vector<std::uint8_t>, AugmentError> rgb_to_png(std::span<const std::uint8_t> raw,
                                                                  std::uint32_t width, std::uint32_t height);

// The images it can extract, in ascending object number; what it cannot is logged at
// debug level and skipped.
std::vector<ExtractedImage> extract_pdf_images(const pdf::Document& document);

// For markdown and html: reads the PDF at `source_path` for its images; `text` is its
// extracted text. The result is written into `folder` (see write_text_output).
std::expected<state::StashItem, AugmentError> convert_pdf_with_images(const state::StashItem& item,
                                                                      std::string_view source_path,
                                                                      state::DocumentFormat format,
                                                                      std::string_view text,
                                                                      const std::filesystem::path& folder);

// The same with the document already loaded (or the error of loading it).
std::expected<state::StashItem, AugmentError> convert_pdf_with_images(
    const state::StashItem& item, std::string_view source_path, state::DocumentFormat format, std::string_view text,
    const std::expected<pdf::Document, std::string>& document, const std::filesystem::path& folder);

}  // namespace quorvantel::modules::augment::convert::document
