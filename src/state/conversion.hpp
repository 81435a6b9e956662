#pragma once
// Conversion targets and quick-convert presets: what a stashed file is to be converted into,
// the shortcuts the dock offers for it, and which family of sources an item belongs to.
// A target is tagged in JSON by "type" ("image" or "document"); its text form writes the
// tag first, then the variant's fields in declaration order.
//
// The formats' from_name is json::enum_from_name<ImageFormat> / <DocumentFormat>.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "json/enum.hpp"
#include "json/record.hpp"
#include "json/variant.hpp"
#include "state/stash_item.hpp"

namespace quorvantel::state {

enum class ImageFormat : std::uint8_t { webp, jpeg, png, gif };
enum class DocumentFormat : std::uint8_t { plainText, markdown, html };
enum class ConversionFamily : std::uint8_t { image, document };

// The variants stand outside ConversionKind: a nested class with member initializers is not
// yet default-constructible where the enclosing class declares its variant.
struct ImageConversion {
  static constexpr std::string_view json_name = "ConversionKind::Image";
  ImageFormat format = ImageFormat::webp;
  std::uint8_t quality = 85;                 // encoder quality, shown as a percentage
  std::optional<std::uint32_t> maxDimension;  // longest side allowed; none keeps the size
  static constexpr auto json_fields() {
    using json::req;
    // req on the optional: may be absent from an object, must stand in an array.
    return std::tuple{req("format", &ImageConversion::format), req("quality", &ImageConversion::quality),
                      req("maxDimension", &ImageConversion::maxDimension)};
  }
  bool operator==(const ImageConversion&) const = default;
};

struct DocumentConversion {
  static constexpr std::string_view json_name = "ConversionKind::Document";
  DocumentFormat format = DocumentFormat::markdown;
  static constexpr auto json_fields() { return std::tuple{json::req("format", &DocumentConversion::format)}; }
  bool operator==(const DocumentConversion&) const = default;
};

struct ConversionKind {
  using Image = ImageConversion;
  using Document = DocumentConversion;

  std::variant<Image, Document> target;

  static ConversionKind image(ImageFormat format, std::uint8_t quality,
                              std::optional<std::uint32_t> maxDimension = std::nullopt) {
    return {Image{format, quality, maxDimension}};
  }
  static ConversionKind document(DocumentFormat format) { return {Document{format}}; }

  const Image* as_image() const { return std::get_if<Image>(&target); }
  const Document* as_document() const { return std::get_if<Document>(&target); }

  bool operator==(const ConversionKind&) const = default;
};

struct QuickConvertPreset {
  static constexpr std::string_view json_name = "QuickConvertPreset";
  std::string id;
  std::string label;
  ConversionKind kind;
  std::vector<std::string> sourceExtensions;  // empty: every source of the kind's family
  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    using P = QuickConvertPreset;
    return std::tuple{req("id", &P::id), req("label", &P::label), req("kind", &P::kind),
                      opt("sourceExtensions", &P::sourceExtensions)};
  }
  bool operator==(const QuickConvertPreset&) const = default;
};

// The argument `options` of a conversion command, read from the command's arguments object.
// A refusal names the command and the argument and carries the reader's error.
std::expected<ConversionKind, std::string> conversion_kind_from_command_arg(const json::Value& args,
                                                                          std::string_view command);

// Looks at the item's name only.
std::optional<ConversionFamily> conversion_family(const StashItem& item);

// "WebP 85%", "PNG", "Markdown", ...
std::string conversion_label(const ConversionKind& kind);

// Whether the dock offers the preset for the item: the families must match, and a non-empty
// `sourceExtensions` narrows the family further.
bool preset_applies(const StashItem& item, const QuickConvertPreset& preset);

}  // namespace quorvantel::state

namespace quorvantel::json {

template <>
struct EnumNames<state::ImageFormat> {
  static constexpr std::string_view type_name = "ImageFormat";
  static constexpr auto names = std::to_array<std::string_view>({"webp", "jpeg", "png", "gif"});
};

template <>
struct EnumNames<state::DocumentFormat> {
  static constexpr std::string_view type_name = "DocumentFormat";
  static constexpr auto names = std::to_array<std::string_view>({"plainText", "markdown", "html"});
};

// Tagged by "type": an object whose other keys are the variant's fields, or an array whose
// first element is the tag and whose rest are the variant's fields in declaration order.
template <>
struct VariantTags<state::ConversionKind> {
  static constexpr std::string_view type_name = "ConversionKind";
  static constexpr std::string_view expected = "a ConversionKind object or array";
  static constexpr std::string_view tag_key = "type";
  static constexpr auto tags = std::to_array<std::string_view>({"image", "document"});
  static constexpr bool array_form = true;
  static constexpr auto member = &state::ConversionKind::target;
};

}  // namespace quorvantel::json
