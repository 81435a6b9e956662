#pragma once
// Our SVG reader, enough for filled artwork: the root <svg> (viewBox, width and height in
// user units or px, preserveAspectRatio "xMidYMid meet" or "none"), <g> and <path>, with
// fill (#rgb, #rrggbb, rgb(), the basic colour names, none), fill-rule, fill-opacity and
// opacity. Anything else (another element, a style sheet, a stroke, a transform, a document
// type declaration) is an error with its reason, so a drawing is never silently half drawn.
// The XML is read by expat with namespaces: the root must be in the SVG namespace.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/theme_icon/path_data.hpp"

namespace quorvantel::modules::theme_icon {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class FillRule : unsigned char { nonzero, evenodd };

// One element with its style resolved (inherited values filled in).
struct SvgNode {
  enum class Kind : unsigned char { group, path };
  Kind kind = Kind::group;
  double opacity = 1;  // of the element and everything in it, as one layer
  // Paths only:
  std::optional<Rgb> fill;  // none: not filled
  double fill_opacity = 1;
  FillRule fill_rule = FillRule::nonzero;
  PathData path;
  // Groups only:
  std::vector<SvgNode> children;
};

struct ViewBox {
  double x = 0, y = 0, width = 0, height = 0;
};

struct SvgDocument {
  double width = 0;  // the drawing's size: width and height, else the viewBox's
  double height = 0;
  std::optional<ViewBox> view_box;
  bool preserve_aspect = true;  // xMidYMid meet; false: "none"
  SvgNode root;                 // the <svg> element as a group
};

std::expected<SvgDocument, std::string> parse_svg(std::string_view text);

}  // namespace quorvantel::modules::theme_icon
