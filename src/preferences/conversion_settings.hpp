#pragma once
// The groups `conversion` (the first targets the conversion dialog offers, and the user's
// quick-convert presets) and `compression` (read, stored and sent back; the file operations
// take their limits from the target they are given instead).

#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "state/conversion.hpp"

namespace quorvantel::preferences {

// Every key is required; the member initializers are only the built-in defaults.
struct ConversionSettings {
  static constexpr std::string_view json_name = "ConversionSettings";
  // Either variant is accepted for both targets; nothing checks that they match their names.
  state::ConversionKind defaultImage = state::ConversionKind::image(state::ImageFormat::webp, 85);
  state::ConversionKind defaultDocument = state::ConversionKind::document(state::DocumentFormat::markdown);
  std::vector<state::QuickConvertPreset> quickPresets;

  static constexpr auto json_fields() {
    using json::req;
    using C = ConversionSettings;
    return std::tuple{req("defaultImage", &C::defaultImage), req("defaultDocument", &C::defaultDocument),
                      req("quickPresets", &C::quickPresets)};
  }
  static ConversionSettings defaults() { return {}; }
  bool operator==(const ConversionSettings&) const = default;
};

// Every key is required; the member initializers are only the built-in defaults.
struct CompressionSettings {
  static constexpr std::string_view json_name = "CompressionSettings";
  std::uint8_t quality = 80;
  std::uint32_t maxDimension = 1920;

  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("quality", &CompressionSettings::quality),
                      req("maxDimension", &CompressionSettings::maxDimension)};
  }
  static CompressionSettings defaults() { return {}; }
  bool operator==(const CompressionSettings&) const = default;
};

}  // namespace quorvantel::preferences
