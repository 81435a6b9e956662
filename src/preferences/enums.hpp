#pragma once
// The closed enumerations of the settings tree. Each is written as its JSON name and read
// from the name or a one-key object with a null value (json/enum.hpp). Values stand in
// declaration order; the JSON names are the program's stored and transmitted form.

#include <array>
#include <cstdint>
#include <string_view>

#include "json/enum.hpp"

namespace quorvantel::preferences {

enum class ThemeMode : std::uint8_t { system, light, dark };
enum class DragInMode : std::uint8_t { move, copy };
enum class HideBehavior : std::uint8_t { autoHide, peek };
enum class EdgeAlignment : std::uint8_t { start, center, end };
enum class UpdateChannel : std::uint8_t { stable, beta };
enum class DropZonePosition : std::uint8_t { cursor, edge };
enum class QuickLookModifier : std::uint8_t { none, shift, control, option, command };
enum class MultiSelectModifier : std::uint8_t { shift, control, option, command };
enum class ScreenEdge : std::uint8_t { top, bottom, left, right };
enum class ActivationTriggerKind : std::uint8_t { dwellEdge, clutchKey };
enum class ContextMenuActionId : std::uint8_t {
  open,
  convert,
  resize,
  removeMetadata,
  compress,
  extract,
  duplicate,
  release,
  deleteFile,
  revealInFolder,
  copyPath,
  share,
  email,
  moveLeft,
  moveRight,
  // An action id this version does not know; it produces no menu entry and is written back as "unknown".
  unknown,
};

}  // namespace quorvantel::preferences

namespace quorvantel::json {

#define QV_ENUM_NAMES(Type, ...)                                           \
  template <>                                                              \
  struct EnumNames<preferences::Type> {                                    \
    static constexpr std::string_view type_name = #Type;                   \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

QV_ENUM_NAMES(ThemeMode, "system", "light", "dark");
QV_ENUM_NAMES(DragInMode, "move", "copy");
QV_ENUM_NAMES(HideBehavior, "autoHide", "peek");
QV_ENUM_NAMES(EdgeAlignment, "start", "center", "end");
QV_ENUM_NAMES(UpdateChannel, "stable", "beta");
QV_ENUM_NAMES(DropZonePosition, "cursor", "edge");
QV_ENUM_NAMES(QuickLookModifier, "none", "shift", "control", "option", "command");
QV_ENUM_NAMES(MultiSelectModifier, "shift", "control", "option", "command");
QV_ENUM_NAMES(ScreenEdge, "top", "bottom", "left", "right");
QV_ENUM_NAMES(ActivationTriggerKind, "dwellEdge", "clutchKey");

#undef QV_ENUM_NAMES

// Every name this version does not know, "unknown" included, reads as unknown.
template <>
struct EnumNames<preferences::ContextMenuActionId> {
  static constexpr std::string_view type_name = "ContextMenuActionId";
  static constexpr auto names = std::to_array<std::string_view>(
      {"open", "convert", "resize", "removeMetadata", "compress", "extract", "duplicate", "release", "deleteFile",
       "revealInFolder", "copyPath", "share", "email", "moveLeft", "moveRight", "unknown"});
  static constexpr auto fallback = preferences::ContextMenuActionId::unknown;
};

}  // namespace quorvantel::json
