/*
 * Reads a conversion target from a command's arguments, words it for display and decides which
 * presets fit an item. Items are sorted into families by the extension of their name, and the
 * preset check builds on that family before it looks at the preset's own extension list.
 */
#include "state/conversion.hpp"

#include "util/ascii.hpp"

#include <algorithm>
#include <array>

namespace quorvantel::state {
namespace {

using util::ascii_iequal;

}  // namespace

std::expected<ConversionKind, std::string> conversion_kind_from_command_arg(const json::Value& args,
                                                                          std::string_view command) {
  const auto refuse = [&](std::string_view why) {
    return std::unexpected("invalid args `options` for command `" + std::string(command) + "`: " + std::string(why));
  };
  // For a non-object, end() is only a placeholder: the next line tests the type first, so it is
  // never dereferenced.
  const auto it = args.is_object() ? args.find("options") : args.end();
  if (!args.is_object() || it == args.end()) return refuse("missing required key options");
  auto kind = json::from_json_value<ConversionKind>(*it);
  if (!kind) return refuse(kind.error().text());
  return std::move(*kind);
}

std::optional<ConversionFamily> conversion_family(const StashItem& item) {
  static constexpr std::array<std::string_view, 8> kImage{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp"};
  static constexpr std::array<std::string_view, 7> kDocument{"md", "markdown", "htm", "html", "txt", "text", "pdf"};
  // The match below is exact and the lists are lower case, so the case extension_of returns
  // matters.
  const auto ext = extension_of(item.name);
  if (!ext) return std::nullopt;
  if (std::ranges::find(kImage, *ext) != kImage.end()) return ConversionFamily::image;
  if (std::ranges::find(kDocument, *ext) != kDocument.end()) return ConversionFamily::document;
  return std::nullopt;
}

std::string conversion_label(const ConversionKind& kind) {
  if (const auto* doc = kind.as_document()) {
    switch (doc->format) {
      case DocumentFormat::plainText: return "Plain text";
      case DocumentFormat::markdown: return "Markdown";
      case DocumentFormat::html: return "HTML";
    }
    return {};
  }
  // A target that is not a document holds the image alternative, so the pointer is not null.
  const auto& image = *kind.as_image();
  switch (image.format) {
    // to_string widens the 8-bit quality to a number, so 85 prints as digits and not as a
    // character.
    case ImageFormat::webp: return "WebP " + std::to_string(image.quality) + "%";
    case ImageFormat::jpeg: return "JPEG " + std::to_string(image.quality) + "%";
    case ImageFormat::png: return "PNG";
    case ImageFormat::gif: return "GIF";
  }
  return {};
}

bool preset_applies(const StashItem& item, const QuickConvertPreset& preset) {
  const auto family = conversion_family(item);
  if (!family) return false;
  const bool image_target = preset.kind.as_image() != nullptr;
  // For "photo.png" and a Markdown preset the family is image but the target is not: true differs
  // from false, so the preset is refused.
  if ((*family == ConversionFamily::image) != image_target) return false;
  if (preset.sourceExtensions.empty()) return true;
  const auto ext = extension_of(item.name);  // present: the item has a family
  // Leading dots and letter case are ignored, so an entry ".PNG" matches "photo.png". Only the
  // local view is trimmed; the stored preset keeps its dots.
  return std::ranges::any_of(preset.sourceExtensions, [&](std::string_view entry) {
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    return ascii_iequal(entry, *ext);
  });
}

}  // namespace quorvantel::state
