#pragma once
// The static configuration of the application, fixed when the program is built: identity,
// build settings, the windows it makes by label (the hidden settings window `main` is made by
// the shell at start; the others when first needed), the page policy, packaging icons, the
// updater's endpoints, the default window icon, the embedded web assets and the grants of
// shell operations. Built once at start-up on a thread of its own; read-only afterwards.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/builder.hpp"
#include "util/url.hpp"

namespace quorvantel {

inline constexpr std::string_view kIdentifier = "com.quorvantel.desktop";
inline constexpr std::string_view kProductName = "Quorvantel";

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // after "-", empty when none
  std::string build;        // after "+", empty when none
  bool operator==(const SemanticVersion&) const = default;
};
// "MAJOR.MINOR.PATCH[-pre][+build]" with no leading zeros; the error names the fault.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

struct Identity {
  std::string product_name;
  SemanticVersion version;
  std::string identifier;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct BuildSettings {
  std::string frontend_dist;  // relative to the web folder's configuration
  util::Url dev_url;          // the development server: data only, no build loads from it
};

struct AppContext {
  Identity identity;
  BuildSettings build;
  shell::WindowSpec main;
  std::string policy;
  std::vector<std::string> packaging_icons;
  std::vector<std::string> updater_endpoints;  // with the markers {{target}} and {{arch}}
  std::span<const unsigned char> default_icon;  // 32 x 32 RGBA
  const shell::AssetTable* assets = nullptr;
  shell::Permissions permissions;
};

// The one table of window settings: main, notifications, stash-search, quick-preview. An
// unknown label gives a window spec with only that label set.
shell::WindowSpec window_config(std::string_view label);

// The page policy: six directives joined by "; " (the page's script hash is added when served).
std::string content_security_policy();

// The grants of shell operations for the four windows.
const shell::Permissions& window_permissions();

// The 32 x 32 RGBA default window icon (4096 bytes).
std::span<const unsigned char> default_window_icon();

// The whole record. Throws on a constant that does not parse (an internal fault).
AppContext build_context_record();
// What the shell is built from.
shell::AppConfig to_app_config(const AppContext& context);
shell::AppConfig build_app_context();

}  // namespace quorvantel
