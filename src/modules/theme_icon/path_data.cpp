/*
 * Turns an SVG path string into absolute moves, lines, cubics and closes in one left-to-right
 * pass. Parser::run picks out a command letter, command_group reads its numbers, and emit converts
 * each full set and hands it to move, line, cubic, quad or arc, which append to out_. These share
 * the current point, the subpath start and the last control points, so a segment depends on the
 * ones before it and the order of updates matters. number_length and number_value do the number
 * scanning and also work on their own.
 */
#include "modules/theme_icon/path_data.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>

namespace quorvantel::modules::theme_icon {
namespace {

using Verb = PathSegment::Verb;

bool is_wsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool starts_number(char c) { return is_digit(c) || c == '+' || c == '-' || c == '.'; }

struct Point {
  double x = 0, y = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view d) : d_(d) {}

  // Empty or blank data gives an empty path, not an error. When a command group returns, pos_
  // stands on the next non-space character or at the end, so the loop can take that character as a
  // command. out_ is moved out, so a Parser serves one run.
  std::expected<PathData, std::string> run() {
    skip_wsp();
    if (at_end()) return std::move(out_);
    if (d_[pos_] != 'M' && d_[pos_] != 'm') return fail("the data must begin with a moveto (M or m)");
    while (!at_end()) {
      const char command = d_[pos_];
      if (!command_arity(command)) {
        if (starts_number(command)) return fail("a number where a command was expected");
        return fail(fmt::format("unknown command '{}'", printable(command)));
      }
      ++pos_;
      skip_wsp();
      if (auto r = command_group(command); !r) return std::unexpected(r.error());
    }
    return std::move(out_);
  }

 private:
  // How many numbers one repetition of the command takes; none for an unknown letter.
  static std::optional<int> command_arity(char c) {
    switch (c) {
      case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
      case 'H': case 'h': case 'V': case 'v': return 1;
      case 'C': case 'c': return 6;
      case 'S': case 's': case 'Q': case 'q': return 4;
      case 'A': case 'a': return 7;
      case 'Z': case 'z': return 0;
      default: return std::nullopt;
    }
  }

  static std::string printable(char c) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
    }
    return std::string(1, c);
  }

  bool at_end() const { return pos_ >= d_.size(); }

  void skip_wsp() {
    while (!at_end() && is_wsp(d_[pos_])) ++pos_;
  }

  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected(fmt::format("path data at offset {}: {}", pos_, what));
  }

  // After an argument: whitespace, at most one comma, whitespace. A comma promises another argument.
  std::expected<bool, std::string> separator() {
    skip_wsp();
    bool comma = false;
    if (!at_end() && d_[pos_] == ',') {
      comma = true;
      ++pos_;
      skip_wsp();
    }
    return comma;
  }

  std::expected<double, std::string> number() {
    const std::size_t length = number_length(d_.substr(pos_));
    if (length == 0) return fail("expected a number");
    const auto value = number_value(d_.substr(pos_, length));
    if (!value) return fail("number out of range");
    pos_ += length;
    return *value;
  }

  // Reads exactly one character, so flags may run into what follows: in "a5 5 0 0110 0" the part
  // "0110" gives the flags 0 and 1 and then x = 10.
  std::expected<double, std::string> flag() {
    if (at_end() || (d_[pos_] != '0' && d_[pos_] != '1')) return fail("an arc flag must be 0 or 1");
    return d_[pos_++] == '1' ? 1.0 : 0.0;
  }

  // One command letter and every repetition of its arguments that follows it.
  std::expected<void, std::string> command_group(char command) {
    const int arity = *command_arity(command);
    if (arity == 0) {
      close();
      skip_wsp();
      if (!at_end() && (starts_number(d_[pos_]) || d_[pos_] == ',')) return fail("closepath takes no numbers");
      return {};
    }
    bool first = true;
    // Each turn handles one repetition, so "L1 2 3 4" emits two lines. emit runs before the next
    // set is read, which lets relative sets build on the point just reached.
    while (true) {
      std::array<double, 7> args{};
      for (int k = 0; k < arity; ++k) {
        const bool is_flag = (command == 'A' || command == 'a') && (k == 3 || k == 4);
        auto value = is_flag ? flag() : number();
        if (!value) return std::unexpected(value.error());
        args[static_cast<std::size_t>(k)] = *value;
        auto comma = separator();
        if (!comma) return std::unexpected(comma.error());
        const bool last = k + 1 == arity;
        // Tested after the last argument too, so "M1 2,L3 4" fails at the L.
        if (*comma && (at_end() || !starts_number(d_[pos_]))) return fail("a comma must be followed by a number");
        if (!last && at_end()) return fail("the data ends inside a command's numbers");
      }
      if (auto r = emit(command, args, first); !r) return r;
      first = false;
      if (at_end() || !starts_number(d_[pos_])) return {};
    }
  }

  Point relative(char command, double x, double y) const {
    const bool rel = command >= 'a' && command <= 'z';
    return rel ? Point{current_.x + x, current_.y + y} : Point{x, y};
  }

  std::expected<void, std::string> emit(char command, const std::array<double, 7>& a, bool first) {
    const char upper = static_cast<char>(command & ~0x20);
    const bool rel = command != upper;
    switch (upper) {
      case 'M': {
        const Point p = relative(command, a[0], a[1]);
        // Pairs after the first are implicit linetos of the same case.
        if (first) {
          move(p);
        } else {
          line(p);
        }
        break;
      }
      case 'L': line(relative(command, a[0], a[1])); break;
      case 'H': line({rel ? current_.x + a[0] : a[0], current_.y}); break;
      case 'V': line({current_.x, rel ? current_.y + a[0] : a[0]}); break;
      case 'C': cubic(relative(command, a[0], a[1]), relative(command, a[2], a[3]), relative(command, a[4], a[5])); break;
      case 'S': {
        // Without a usable earlier control point the first one is the current point. quad clears
        // smooth_cubic_, so an S after a Q does not reflect the converted cubic's control.
        const Point c1 = last_ == Verb::cubic && smooth_cubic_ ? reflect(cubic_control_) : current_;
        cubic(c1, relative(command, a[0], a[1]), relative(command, a[2], a[3]));
        break;
      }
      case 'Q': quad(relative(command, a[0], a[1]), relative(command, a[2], a[3])); break;
      case 'T': {
        const Point q = smooth_quad_ ? reflect(quad_control_) : current_;
        quad(q, relative(command, a[0], a[1]));
        break;
      }
      case 'A': arc(a[0], a[1], a[2], a[3] != 0, a[4] != 0, relative(command, a[5], a[6])); break;
      default: break;
    }
    // number() yields finite values, but adding relative ones can overflow: "M1e308 0l1e308 0"
    // reaches infinity here.
    if (!std::isfinite(current_.x) || !std::isfinite(current_.y)) return fail("coordinate out of range");
    return {};
  }

  Point reflect(Point control) const { return {2 * current_.x - control.x, 2 * current_.y - control.y}; }

  // A drawing command after a closepath starts its new subpath where the closed one began.
  void ensure_subpath() {
    if (needs_move_) move(current_);
  }

  void move(Point p) {
    out_.push_back({Verb::move, {p.x, p.y}});
    current_ = start_ = p;
    needs_move_ = false;
    after(Verb::move);
  }

  void line(Point p) {
    ensure_subpath();
    out_.push_back({Verb::line, {p.x, p.y}});
    current_ = p;
    after(Verb::line);
  }

  void cubic(Point c1, Point c2, Point p) {
    ensure_subpath();
    out_.push_back({Verb::cubic, {c1.x, c1.y, c2.x, c2.y, p.x, p.y}});
    current_ = p;
    // after() clears both smooth flags, so the control for a following S has to be recorded after
    // this call.
    after(Verb::cubic);
    smooth_cubic_ = true;
    cubic_control_ = c2;
  }

  // Each cubic control lies two thirds of the way from an end point to q: from (0, 0) with q (3,
  // 3) to (6, 0) they are (2, 2) and (4, 2). q itself is kept for a following T, since reflecting
  // a cubic control would give another curve.
  void quad(Point q, Point p) {
    const Point p0 = current_;
    const Point c1{p0.x + 2.0 / 3.0 * (q.x - p0.x), p0.y + 2.0 / 3.0 * (q.y - p0.y)};
    const Point c2{p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
    cubic(c1, c2, p);
    smooth_cubic_ = false;
    smooth_quad_ = true;
    quad_control_ = q;
  }

  void close() {
    // A repeated Z adds no second close. The point returns to the subpath start, and the move is
    // put off until something is drawn: "M1 1L5 1zL3 3" gives move, line, close, move to (1, 1),
    // line.
    if (!out_.empty() && out_.back().verb != Verb::close) out_.push_back({Verb::close, {}});
    current_ = start_;
    needs_move_ = true;
    after(Verb::close);
  }

  void after(Verb verb) {
    last_ = verb;
    smooth_cubic_ = false;
    smooth_quad_ = false;
  }

  // The endpoint form of the arc turned into its centre form, then into cubics.
  void arc(double rx, double ry, double rotation_degrees, bool large, bool sweep, Point to) {
    const Point from = current_;
    if (from.x == to.x && from.y == to.y) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
      line(to);
      return;
    }
    const double phi = rotation_degrees * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    // Half the chord, turned below into the ellipse's own axes; the centre is found there and then
    // turned back.
    const double hx = (from.x - to.x) / 2, hy = (from.y - to.y) / 2;
    const double x1 = cos_phi * hx + sin_phi * hy;
    const double y1 = -sin_phi * hx + cos_phi * hy;
    // Above 1 the radii are too small to span the chord and grow by the root: a chord of 10 with
    // both radii 2 has lambda 6.25, so both become 5.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
      rx *= std::sqrt(lambda);
      ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // After such scaling num should be 0, but rounding can leave it slightly negative, and its
    // root would be NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two centres fit the end points; the sign picks the one that agrees with both flags.
    if (large == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cos_phi * cxp - sin_phi * cyp + (from.x + to.x) / 2;
    const double cy = sin_phi * cxp + cos_phi * cyp + (from.y + to.y) / 2;

    auto angle = [](double ux, double uy, double vx, double vy) {
      return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1 - cxp) / rx, uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx, vy = (-y1 - cyp) / ry;
    const double theta = angle(1, 0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // atan2 gives the shorter turn; a full turn is added or taken off when its direction disagrees
    // with sweep, so -90 degrees becomes 270.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;

    // The small allowance keeps a quarter turn that rounds to just above 90 degrees as one piece;
    // 270 degrees gives three.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / pieces;
    // Handle length for a piece of the unit circle, about 0.5523 for 90 degrees; map then scales,
    // rotates and shifts the points onto the ellipse.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto map = [&](double x, double y) {
      return Point{cx + rx * cos_phi * x - ry * sin_phi * y, cy + rx * sin_phi * x + ry * cos_phi * y};
    };
    double a = theta;
    for (int i = 0; i < pieces; ++i) {
      const double b = a + step;
      const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
      const Point c1 = map(ca - k * sa, sa + k * ca);
      const Point c2 = map(cb + k * sb, sb - k * cb);
      // The last piece ends on the given point itself, so rounding does not carry into current_.
      const Point end = i + 1 == pieces ? to : map(cb, sb);
      cubic(c1, c2, end);
      a = b;
    }
  }

  std::string_view d_;
  std::size_t pos_ = 0;
  PathData out_;
  Point current_, start_;
  Point cubic_control_, quad_control_;
  Verb last_ = Verb::move;
  bool smooth_cubic_ = false, smooth_quad_ = false;
  bool needs_move_ = false;
};

}  // namespace

// A second point ends the number: "1.2.3" gives 3 and leaves ".3". "5." counts both characters,
// "." alone gives 0, and "1em" gives 1, as no digit follows the e.
std::size_t number_length(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t mantissa = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  bool digits = i > mantissa;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    std::size_t j = fraction;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (digits || j > fraction) {
      digits = true;
      i = j;
    }
  }
  if (!digits) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    const std::size_t exponent = e;
    while (e < text.size() && is_digit(text[e])) ++e;
    if (e > exponent) i = e;
  }
  return i;
}

std::optional<double> number_value(std::string_view number) {
  // from_chars takes no leading '+'.
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::expected<PathData, std::string> parse_path_data(std::string_view d) { return Parser(d).run(); }

}  // namespace quorvantel::modules::theme_icon
