/*
 * Converts page-traffic records to JSON text and reads two of them back. Writers fill a record and
 * serialise it whole; readers check the outer shape first and return an error result on a
 * mismatch.
 */
#include "state/payloads.hpp"

namespace quorvantel::state {

Event ActivationState::to_event(std::string_view event, const ActivationState& state) {
  return Event{std::string(event), json::to_json(state)};
}

std::string UpdateDownloadProgress::to_json(std::uint64_t downloaded, std::uint64_t total) {
  // Filled by position, so swapping the two members in the struct would swap the values without a
  // compile error.
  return json::to_json(UpdateDownloadProgress{downloaded, total});
}

std::string ConversionEstimate::to_json(std::uint64_t bytes, std::uint64_t before) {
  return json::to_json(ConversionEstimate{bytes, before});
}

json::Result<SubmitArgs> SubmitArgs::from_json_object(const json::Value& v) {
  if (!v.is_object()) return json::type_error(v, "struct SubmitArgs");
  return json::read_record_object<SubmitArgs>(v);
}

json::Result<SubmitArgs> SubmitArgs::from_json_array(const json::Value& v) {
  if (!v.is_array()) return json::type_error(v, "struct SubmitArgs");
  // An empty array has no element 0 to point at, so it passes null with size 0.
  return json::read_record_elements<SubmitArgs>(v.empty() ? nullptr : &v[0], v.size());
}

json::Result<StageResponse> StageResponse::from_json_text(std::string_view text) {
  auto v = json::parse_unique_keys(text, {"ok", "url", "expiresAt", "error", "message"});
  if (!v) return std::unexpected(std::move(v.error()));
  return json::from_json_value<StageResponse>(*v);
}

}  // namespace quorvantel::state
