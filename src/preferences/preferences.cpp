/*
 * Ties the settings tree to the generic record codec, so the read and both written forms follow
 * the one field list in Preferences::json_fields.
 */
#include "preferences/preferences.hpp"

namespace quorvantel::preferences {

Preferences Preferences::defaults() {
  // Aggregate initialization is positional: keep this order equal to the members' declaration
  // order.
  return Preferences{ActivationPrefs::defaults(),  CompressionSettings::defaults(), ConversionSettings::defaults(),
                     DropZoneSettings::defaults(), GeneralSettings::defaults(),     UpdatesSettings::defaults(),
                     ContextMenuSettings::defaults()};
}

json::Result<Preferences> Preferences::from_json_value(const json::Value& v) {
  return json::from_json_value<Preferences>(v);
}

void Preferences::write_json(std::string& out) const { json::Codec<Preferences>::write(out, *this); }

json::Value Preferences::to_json_value() const { return json::to_json_value(*this); }

}  // namespace quorvantel::preferences
