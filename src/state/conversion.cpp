#include "state/conversion.hpp"

#include <algorithm>
#include <array>

namespace quorvantel::state {
namespace {

enum class Tag : std::uint8_t { image, document };

}  // namespace
}  // namespace quorvantel::state

namespace quorvantel::json {

template <>
struct EnumNames<state::Tag> {
  static constexpr std::string_view type_name = "ConversionKind";
  static constexpr auto names = std::to_array<std::string_view>({"image", "document"});
};

namespace {

using state::ConversionKind;
using state::Tag;

// The tag is a plain string only: unlike a format, it is not accepted as a one-key object.
Result<Tag> read_tag(const Value& v) {
  if (!v.is_string()) {
    auto err = type_error(v, "a string naming the variant");
    return std::unexpected(std::move(err.error()).under("type"));
  }
  auto tag = enum_from_name<Tag>(v.get_ref<const std::string&>());
  if (!tag) return std::unexpected(std::move(tag.error()).under("type"));
  return tag;
}

template <class Variant>
Result<ConversionKind> wrap(Result<Variant> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return ConversionKind{std::move(*r)};
}

}  // namespace

Result<ConversionKind> Codec<ConversionKind>::read(const Value& v) {
  if (v.is_object()) {
    const auto it = v.find("type");
    if (it == v.end()) return fail("missing field `type`");
    auto tag = read_tag(*it);
    if (!tag) return std::unexpected(std::move(tag.error()));
    if (*tag == Tag::image) return wrap(read_record_object<ConversionKind::Image>(v));
    return wrap(read_record_object<ConversionKind::Document>(v));
  }
  if (v.is_array()) {
    if (v.empty()) return fail("invalid length 0, expected a ConversionKind tag followed by its fields");
    auto tag = read_tag(v[0]);
    if (!tag) return std::unexpected(std::move(tag.error()));
    const Value* rest = v.size() > 1 ? &v[1] : nullptr;
    if (*tag == Tag::image) return wrap(read_record_elements<ConversionKind::Image>(rest, v.size() - 1));
    return wrap(read_record_elements<ConversionKind::Document>(rest, v.size() - 1));
  }
  return type_error(v, expected);
}

void Codec<ConversionKind>::write(std::string& out, const ConversionKind& k) {
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        out += "{\"type\":";
        append_string(out, enum_name(std::is_same_v<V, ConversionKind::Image> ? Tag::image : Tag::document));
        bool first = false;
        write_record_fields(out, variant, first);
        out += '}';
      },
      k.target);
}

Value Codec<ConversionKind>::value(const ConversionKind& k) {
  return std::visit(
      [](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        Value obj = Value::object();
        obj["type"] = std::string(enum_name(std::is_same_v<V, ConversionKind::Image> ? Tag::image : Tag::document));
        insert_record_fields(obj, variant);
        return obj;
      },
      k.target);
}

}  // namespace quorvantel::json

namespace quorvantel::state {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::expected<ConversionKind, std::string> conversion_kind_from_command_arg(const json::Value& args,
                                                                          std::string_view command) {
  const auto refuse = [&](std::string_view why) {
    return std::unexpected("invalid args `options` for command `" + std::string(command) + "`: " + std::string(why));
  };
  const auto it = args.is_object() ? args.find("options") : args.end();
  if (!args.is_object() || it == args.end()) return refuse("missing required key options");
  auto kind = json::from_json_value<ConversionKind>(*it);
  if (!kind) return refuse(kind.error().text());
  return std::move(*kind);
}

std::optional<ConversionFamily> conversion_family(const StashItem& item) {
  static constexpr std::array<std::string_view, 8> kImage{"png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff", "webp"};
  static constexpr std::array<std::string_view, 7> kDocument{"md", "markdown", "htm", "html", "txt", "text", "pdf"};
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
  const auto& image = *kind.as_image();
  switch (image.format) {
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
  if ((*family == ConversionFamily::image) != image_target) return false;
  if (preset.sourceExtensions.empty()) return true;
  const auto ext = extension_of(item.name);  // present: the item has a family
  return std::ranges::any_of(preset.sourceExtensions, [&](std::string_view entry) {
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    return ascii_iequal(entry, *ext);
  });
}

}  // namespace quorvantel::state
