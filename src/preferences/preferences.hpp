#pragma once
// The user's whole settings tree: seven groups, each a record of its own. A value is never
// changed in place; a change is a whole new value (SharedPreferences, state/).
//
// Every record of the tree reads from an object or an array in declaration order, ignores
// unknown keys, refuses null except for the two colours, and clamps nothing: consumers
// bound a value where they use it.

#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"
#include "preferences/activation.hpp"
#include "preferences/context_menu.hpp"
#include "preferences/conversion_settings.hpp"
#include "preferences/drop_zone.hpp"
#include "preferences/general.hpp"
#include "preferences/updates.hpp"

namespace quorvantel::preferences {

struct Preferences {
  static constexpr std::string_view json_name = "Preferences";
  ActivationPrefs activation;
  CompressionSettings compression;
  ConversionSettings conversion;
  DropZoneSettings dropZone;
  GeneralSettings general;
  UpdatesSettings updates;          // absent: its defaults
  ContextMenuSettings contextMenu;  // absent: its defaults

  static constexpr auto json_fields() {
    using json::opt;
    using json::req;
    using P = Preferences;
    return std::tuple{req("activation", &P::activation), req("compression", &P::compression),
                      req("conversion", &P::conversion), req("dropZone", &P::dropZone),
                      req("general", &P::general),       opt("updates", &P::updates),
                      opt("contextMenu", &P::contextMenu)};
  }

  static Preferences defaults();

  // The stored value and the argument "prefs" of `update_preferences` alike; the first
  // error refuses the whole tree.
  static json::Result<Preferences> from_json_value(const json::Value& v);

  // Text form (command replies, "preferences-changed"): keys in declaration order.
  void write_json(std::string& out) const;

  // Value form (preferences.json): sorted keys, 32-bit floats widened.
  json::Value to_json_value() const;

  bool operator==(const Preferences&) const = default;
};

}  // namespace quorvantel::preferences
