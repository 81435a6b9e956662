#pragma once
// The path data of an SVG <path> ("d"): every command (M L H V C S Q T A Z), absolute and
// relative, with every number form the grammar allows ("-.5e-3", "1.2.3", "10-5", arc flags
// written without separators). The result is absolute moves, lines and cubics only:
// quadratics become their exact cubics and arcs are split into cubics of at most 90 degrees.
// Malformed data is an error naming the offset and the fault; nothing is drawn from it.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvantel::modules::theme_icon {

struct PathSegment {
  enum class Verb : unsigned char { move, line, cubic, close };
  Verb verb = Verb::move;
  // move and line: the point in p[0], p[1]; cubic: two control points and the end point.
  std::array<double, 6> p{};
  bool operator==(const PathSegment&) const = default;
};

using PathData = std::vector<PathSegment>;

std::expected<PathData, std::string> parse_path_data(std::string_view d);

// The length of the SVG number at the start of `text` (sign, digits, fraction, an exponent
// when digits follow its 'e'); 0 when it starts with none.
std::size_t number_length(std::string_view text);

// The value of a number as number_length found it; none when it is not finite.
std::optional<double> number_value(std::string_view number);

}  // namespace quorvantel::modules::theme_icon
