/*
 * Asks fontconfig for the file of the font that best matches one fixed family name, in regular
 * weight and upright. Each call loads its own configuration and frees it on return.
 */
#include "platform/fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <memory>

#include "log/log.hpp"

namespace quorvantel::platform {

std::optional<std::filesystem::path> dock_font_file() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return std::nullopt;
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config_guard(config, FcConfigDestroy);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Segoe UI"));
  if (pattern == nullptr) return std::nullopt;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern_guard(pattern, FcPatternDestroy);
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions must come before FcFontMatch, which expects a completed pattern; they add
  // the user's aliases and default values.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if (match == nullptr) return std::nullopt;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match_guard(match, FcPatternDestroy);
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) return std::nullopt;
  // The string belongs to match, so it is copied before the guards free the pattern.
  std::filesystem::path out(reinterpret_cast<const char*>(file));
  log::info("quorvantel_lib::modules::native_dock", "dock: font {}", out.string());
  return out;
}

}  // namespace quorvantel::platform
