#pragma once
// The group `updates`: the update check's channel, and the settings window's own automatic
// check and the versions the user chose to skip.

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::preferences {

// Every key is optional; member initializers are the defaults and the absent-key values.
struct UpdatesSettings {
  static constexpr std::string_view json_name = "UpdatesSettings";
  bool enabled = true;
  UpdateChannel channel = UpdateChannel::stable;
  std::vector<std::string> skippedVersions;  // in the order added; repeats stay

  static constexpr auto json_fields() {
    using json::opt;
    using U = UpdatesSettings;
    return std::tuple{opt("enabled", &U::enabled), opt("channel", &U::channel),
                      opt("skippedVersions", &U::skippedVersions)};
  }
  static UpdatesSettings defaults() { return {}; }
  bool operator==(const UpdatesSettings&) const = default;
};

}  // namespace quorvantel::preferences
