/*
 * Declares plain value records and ties their JSON keys to their members. Apart from Event, each
 * record has a json_name and a static json_fields() that lists key and member-pointer pairs, which
 * the JSON layer uses instead of hand-written code per record. Enum members get their texts from
 * the EnumNames specialisations at the end. Some records add static helpers that go directly
 * between values and text.
 */
#pragma once
// The JSON records of the traffic with the web pages: event payloads, command replies, the
// bug-report argument and the upload service's answer. Written compact, keys in
// declaration order, absent values as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/enum.hpp"
#include "json/record.hpp"
#include "preferences/enums.hpp"

namespace quorvantel::state {

// An event's name with its payload as JSON text.
struct Event {
  std::string name;
  // Already serialised: encoding it again as a string would wrap it in quotes.
  std::string payload;
  bool operator==(const Event&) const = default;
};

// The enumerators have no explicit values, so they count from 0 and line up with the EnumNames
// lists below. Insert or reorder in both places together.
enum class ActivationPhase : std::uint8_t { idle, dragging, activated };
enum class ConversionPhase : std::uint8_t { started, progress, done, error };
// Has no "conversion", unlike NotificationKind of the history, so turning a history kind into this
// one needs a choice for that case.
enum class DockNotificationKind : std::uint8_t { info, warn, error };

// Payload of "activation-event".
struct ActivationState {
  static constexpr std::string_view json_name = "ActivationState";
  ActivationPhase phase = ActivationPhase::idle;
  std::optional<preferences::ActivationTriggerKind> trigger;
  double cursorX = 0;
  double cursorY = 0;
  static constexpr auto json_fields() {
    using json::req;
    // The keys are literals separate from the member names: renaming a member leaves the JSON
    // unchanged, while editing a literal changes what the pages receive.
    return std::tuple{req("phase", &ActivationState::phase), req("trigger", &ActivationState::trigger),
                      req("cursorX", &ActivationState::cursorX), req("cursorY", &ActivationState::cursorY)};
  }
  // The caller supplies the event name; only the payload is derived from the state.
  static Event to_event(std::string_view event, const ActivationState& state);
  // Compares the coordinates exactly, so a state holding a NaN is not equal even to itself.
  bool operator==(const ActivationState&) const = default;
};

// Payload of "conversion-progress".
struct ConversionProgress {
  static constexpr std::string_view json_name = "ConversionProgress";
  std::string jobId;
  std::uint32_t completed = 0;
  std::uint32_t total = 0;
  std::string currentName;  // empty when the event is about no item
  ConversionPhase phase = ConversionPhase::started;
  // Unset is written as null, whereas an empty currentName is written as "", so a reader has to
  // test the two differently.
  std::optional<std::string> message;
  // Signed for that reason: 1000 bytes turned into 400 is -600, which an unsigned field could not
  // hold.
  std::int64_t deltaBytes = 0;  // negative when the outputs are smaller
  static constexpr auto json_fields() {
    using json::req;
    using P = ConversionProgress;
    return std::tuple{req("jobId", &P::jobId),       req("completed", &P::completed),
                      req("total", &P::total),       req("currentName", &P::currentName),
                      req("phase", &P::phase),       req("message", &P::message),
                      req("deltaBytes", &P::deltaBytes)};
  }
  bool operator==(const ConversionProgress&) const = default;
};

// Payload of "update-download-progress".
struct UpdateDownloadProgress {
  static constexpr std::string_view json_name = "UpdateDownloadProgress";
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("downloaded", &UpdateDownloadProgress::downloaded),
                      req("total", &UpdateDownloadProgress::total)};
  }
  // Both arguments have the same type, so a swapped call compiles; the part comes first, then the
  // whole.
  static std::string to_json(std::uint64_t downloaded, std::uint64_t total);
};

// Payload of "dock-notify": a toast.
struct DockNotification {
  static constexpr std::string_view json_name = "DockNotification";
  DockNotificationKind kind = DockNotificationKind::info;
  std::string title;
  std::optional<std::string> message;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("kind", &DockNotification::kind), req("title", &DockNotification::title),
                      req("message", &DockNotification::message)};
  }
  bool operator==(const DockNotification&) const = default;
};

// Reply of `get_stash_stats`.
struct StashStats {
  static constexpr std::string_view json_name = "StashStats";
  std::uint64_t count = 0;
  // In bytes, while count is a number of items; nothing in the record keeps the two in step, so
  // whoever fills it must.
  std::uint64_t totalBytes = 0;
  std::string stagingRoot;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("count", &StashStats::count), req("totalBytes", &StashStats::totalBytes),
                      req("stagingRoot", &StashStats::stagingRoot)};
  }
};

// Reply of `get_system_accent`.
struct AccentColor {
  static constexpr std::string_view json_name = "AccentColor";
  // One byte per channel, 0 to 255; the defaults together give black.
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("r", &AccentColor::r), req("g", &AccentColor::g), req("b", &AccentColor::b)};
  }
};

// Reply of `estimate_conversion`.
struct ConversionEstimate {
  static constexpr std::string_view json_name = "ConversionEstimate";
  std::uint64_t bytes = 0;
  // Unsigned like bytes, so subtracting in C++ wraps when the result is below zero: 400 - 1000 is
  // a huge number. Convert to a signed type first.
  std::uint64_t before = 0;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("bytes", &ConversionEstimate::bytes), req("before", &ConversionEstimate::before)};
  }
  static std::string to_json(std::uint64_t bytes, std::uint64_t before);
};

// Reply of `get_app_info`.
struct AppInfo {
  static constexpr std::string_view json_name = "AppInfo";
  std::string version;
  std::string platform;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("version", &AppInfo::version), req("platform", &AppInfo::platform)};
  }
};

// Reply of `check_for_update`.
struct UpdateCheckResult {
  static constexpr std::string_view json_name = "UpdateCheckResult";
  bool available = false;
  // Nothing in the type ties these three to available, so test each one before using it.
  std::optional<std::string> version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
  static constexpr auto json_fields() {
    using json::req;
    return std::tuple{req("available", &UpdateCheckResult::available), req("version", &UpdateCheckResult::version),
                      req("date", &UpdateCheckResult::date), req("notes", &UpdateCheckResult::notes)};
  }
};

// The argument "args" of `submit_bug_report_to_browser`: an object, or an array of three booleans.
struct SubmitArgs {
  static constexpr std::string_view json_name = "SubmitArgs";
  // All three flags start false, so a default-made value includes nothing.
  bool includeSystemInfo = false;
  bool includePrefs = false;
  bool includeLogs = false;
  static constexpr auto json_fields() {
    using json::req;
    // The order matters as well as the keys: array elements carry no names, so [true, false, true]
    // means system info and logs without preferences.
    return std::tuple{req("includeSystemInfo", &SubmitArgs::includeSystemInfo),
                      req("includePrefs", &SubmitArgs::includePrefs), req("includeLogs", &SubmitArgs::includeLogs)};
  }
  // Each of these two readers takes one shape and returns a type error for the other, so the
  // caller picks by the shape of the value.
  static json::Result<SubmitArgs> from_json_object(const json::Value& v);
  static json::Result<SubmitArgs> from_json_array(const json::Value& v);
  bool operator==(const SubmitArgs&) const = default;
};

// The bug-report upload service's answer, read straight from its text.
struct StageResponse {
  static constexpr std::string_view json_name = "StageResponse";
  bool ok = false;
  // Optional whatever ok says: an answer with ok true can still lack a url, so check both.
  std::optional<std::string> url;
  std::optional<std::string> expiresAt;
  std::optional<std::string> error;
  std::optional<std::string> message;
  static constexpr auto json_fields() {
    using json::req;
    // These five keys are repeated in from_json_text for its duplicate check; a new or renamed key
    // must be changed there too.
    return std::tuple{req("ok", &StageResponse::ok), req("url", &StageResponse::url),
                      req("expiresAt", &StageResponse::expiresAt), req("error", &StageResponse::error),
                      req("message", &StageResponse::message)};
  }
  // A key of the record written twice is an error here; so is text after the value.
  static json::Result<StageResponse> from_json_text(std::string_view text);
  bool operator==(const StageResponse&) const = default;
};

}  // namespace quorvantel::state

namespace quorvantel::json {
// A specialisation must be declared before the first use that would instantiate the template for
// that enum, so these stay in the same header as the enums.
template <>
struct EnumNames<state::ActivationPhase> {
  static constexpr std::string_view type_name = "ActivationPhase";
  // Position is the only link to the enumerator: dragging has the value 1 and "dragging" stands at
  // index 1.
  static constexpr auto names = std::to_array<std::string_view>({"idle", "dragging", "activated"});
};
template <>
struct EnumNames<state::ConversionPhase> {
  static constexpr std::string_view type_name = "ConversionPhase";
  static constexpr auto names = std::to_array<std::string_view>({"started", "progress", "done", "error"});
};
template <>
struct EnumNames<state::DockNotificationKind> {
  static constexpr std::string_view type_name = "DockNotificationKind";
  // These texts match the first three of the history's NotificationKind, in the same order.
  static constexpr auto names = std::to_array<std::string_view>({"info", "warn", "error"});
};
}  // namespace quorvantel::json
