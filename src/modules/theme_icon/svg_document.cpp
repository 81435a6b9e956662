/*
 * Reads SVG text into a tree of groups and paths with their fills resolved, and refuses elements
 * and attributes it does not handle. Reader::read feeds expat in chunks, and expat calls on_start
 * and on_end, which keep the open elements on stack_. start checks the element, copies the
 * parent's style, applies the attributes and pushes a Frame; on_end moves the finished node into
 * its parent or, for the root, into document_. Handlers cannot return an error through expat, so a
 * failure goes to stop, which records it in error_ and halts the parser for read to return.
 */
#include "modules/theme_icon/svg_document.hpp"

#include <expat.h>

#include <algorithm>
#include <array>
#include <memory>

#include <fmt/format.h>

namespace quorvantel::modules::theme_icon {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr char kNamespaceSeparator = '|';
constexpr std::size_t kMaxDepth = 64;

struct Name {
  std::string_view space;  // empty: none
  std::string_view local;
};

// expat joins the namespace and the local name with the separator and gives a name without a
// namespace bare. The last bar is the one to split at, since a local name cannot hold one while a
// namespace might.
Name split_name(std::string_view expanded) {
  const auto bar = expanded.rfind(kNamespaceSeparator);
  if (bar == std::string_view::npos) return {{}, expanded};
  return {expanded.substr(0, bar), expanded.substr(bar + 1)};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

// A whole attribute value that is one number, optionally followed by `suffix`.
std::optional<double> whole_number(std::string_view text, std::string_view suffix = {}) {
  text = trim(text);
  const std::size_t length = number_length(text);
  if (length == 0) return std::nullopt;
  const std::string_view rest = text.substr(length);
  // The suffix has to follow at once and be the whole rest: with "px", both "12px" and "12" pass,
  // "12 px" does not.
  if (!rest.empty() && rest != suffix) return std::nullopt;
  return number_value(text.substr(0, length));
}

std::expected<double, std::string> opacity_value(std::string_view name, std::string_view text) {
  auto v = whole_number(text);
  if (!v) {
    // The plain number must be tried first: whole_number takes the suffix as optional, so asking
    // for "%" first would read 0.5 as half a percent.
    if (auto percent = whole_number(text, "%")) v = *percent / 100;
  }
  if (!v) return std::unexpected(fmt::format("{} '{}' is not a number", name, text));
  return std::clamp(*v, 0.0, 1.0);
}

constexpr std::array<std::pair<std::string_view, Rgb>, 16> kColourNames{{
    {"black", {0, 0, 0}},        {"silver", {192, 192, 192}}, {"gray", {128, 128, 128}}, {"white", {255, 255, 255}},
    {"maroon", {128, 0, 0}},     {"red", {255, 0, 0}},        {"purple", {128, 0, 128}}, {"fuchsia", {255, 0, 255}},
    {"green", {0, 128, 0}},      {"lime", {0, 255, 0}},       {"olive", {128, 128, 0}},  {"yellow", {255, 255, 0}},
    {"navy", {0, 0, 128}},       {"blue", {0, 0, 255}},       {"teal", {0, 128, 128}},   {"aqua", {0, 255, 255}},
}};

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<Rgb> hex_colour(std::string_view hex) {
  std::array<int, 6> d{};
  if (hex.size() != 3 && hex.size() != 6) return std::nullopt;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    auto v = hex_digit(hex[i]);
    if (!v) return std::nullopt;
    d[i] = *v;
  }
  auto byte = [](int hi, int lo) { return static_cast<std::uint8_t>(hi * 16 + lo); };
  // The short form doubles each digit: f80 is ff, 88, 00, that is 255, 136, 0.
  if (hex.size() == 3) return Rgb{byte(d[0], d[0]), byte(d[1], d[1]), byte(d[2], d[2])};
  return Rgb{byte(d[0], d[1]), byte(d[2], d[3]), byte(d[4], d[5])};
}

// rgb(r, g, b): three numbers or three percentages.
std::optional<Rgb> functional_colour(std::string_view inner) {
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto comma = inner.find(',');
    // The first two parts must end at a comma and the third must not, so both "1,2" and "1,2,3,4"
    // are refused.
    if ((comma == std::string_view::npos) != (i == 2)) return std::nullopt;
    const std::string_view part = inner.substr(0, comma);
    double value = 0;
    if (auto n = whole_number(part)) {
      value = *n;
    } else if (auto p = whole_number(part, "%")) {
      value = *p * 255 / 100;
    } else {
      return std::nullopt;
    }
    // Clamping comes before the cast, which is undefined for a value that does not fit a byte.
    // Adding 0.5 rounds: 50% is 127.5 and gives 128, while 255.5 is cut to 255.
    channels[i] = static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5);
    inner = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1);
  }
  return Rgb{channels[0], channels[1], channels[2]};
}

// The properties a child takes over from its parent; the root starts from the values here. An
// empty fill means nothing is filled. Opacity is not among them because it belongs to its element
// alone and is kept on the node.
struct Style {
  std::optional<Rgb> fill = Rgb{0, 0, 0};
  double fill_opacity = 1;
  FillRule fill_rule = FillRule::nonzero;
};

// What the element's own presentation attributes make of its parent's style.
struct Frame {
  SvgNode node;
  Style style;
};

// Owns the expat parser and serves one document, as the parser is finished after the final chunk.
// Copying is barred: two objects would free the same parser, and its user data points at this one.
class Reader {
 public:
  Reader() : parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)) {}
  ~Reader() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::expected<SvgDocument, std::string> read(std::string_view text) {
    if (parser_ == nullptr) return std::unexpected("the XML parser could not be created");
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Reader::on_start, &Reader::on_end);
    XML_SetCharacterDataHandler(parser_, &Reader::on_text);
    XML_SetStartDoctypeDeclHandler(parser_, &Reader::on_doctype);
    XML_SetProcessingInstructionHandler(parser_, &Reader::on_instruction);
    // Chunks below INT_MAX each: expat takes an int length.
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t offset = 0;
    // Runs at least once, so empty text still reaches expat as a final chunk and comes back as an
    // error.
    do {
      const std::size_t n = std::min(kChunk, text.size() - offset);
      const bool final = offset + n == text.size();
      if (XML_Parse(parser_, text.data() + offset, static_cast<int>(n), final ? XML_TRUE : XML_FALSE) !=
          XML_STATUS_OK) {
        // A reason recorded by stop goes first, since expat itself would just say that parsing was
        // aborted.
        if (error_) return std::unexpected(*error_);
        return std::unexpected(fmt::format("line {}, column {}: {}", XML_GetCurrentLineNumber(parser_),
                                           XML_GetCurrentColumnNumber(parser_) + 1,
                                           XML_ErrorString(XML_GetErrorCode(parser_))));
      }
      offset += n;
    } while (offset < text.size());
    if (error_) return std::unexpected(*error_);
    return std::move(document_);
  }

 private:
  static Reader& self(void* data) { return *static_cast<Reader*>(data); }

  // The first reason stays. XML_FALSE makes the stop final, yet expat may still deliver a
  // callback, such as the end of an empty element, which is why on_start and on_end look at
  // error_.
  void stop(std::string_view reason) {
    if (error_) return;
    error_ = fmt::format("line {}: {}", XML_GetCurrentLineNumber(parser_), reason);
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    self(data).stop("document type declarations are not supported");
  }

  static void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char*) {
    self(data).stop(fmt::format("the processing instruction <?{}?> is not supported", target));
  }

  static void XMLCALL on_text(void* data, const XML_Char* s, int length) {
    auto& reader = self(data);
    if (!trim(std::string_view(s, static_cast<std::size_t>(length))).empty()) {
      reader.stop("text content is not supported");
    }
  }

  static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& reader = self(data);
    if (reader.error_) return;
    if (auto r = reader.start(split_name(name), attributes); !r) reader.stop(r.error());
  }

  // A refused element was not pushed, so without the error_ test its end would pop the parent's
  // frame. A node moves at its end tag, when its children are complete, and siblings keep their
  // document order.
  static void XMLCALL on_end(void* data, const XML_Char*) {
    auto& reader = self(data);
    if (reader.error_ || reader.stack_.empty()) return;
    Frame frame = std::move(reader.stack_.back());
    reader.stack_.pop_back();
    if (reader.stack_.empty()) {
      reader.document_.root = std::move(frame.node);
    } else {
      reader.stack_.back().node.children.push_back(std::move(frame.node));
    }
  }

  std::expected<void, std::string> start(Name name, const XML_Char** attributes) {
    const bool root = !root_seen_;
    root_seen_ = true;
    if (root && name.local == "svg" && name.space.empty()) {
      return std::unexpected("the root <svg> has no xmlns=\"http://www.w3.org/2000/svg\"");
    }
    if (name.space != kSvgNamespace) {
      if (name.space.empty()) return std::unexpected(fmt::format("<{}> is not an SVG element", name.local));
      return std::unexpected(fmt::format("<{}> of the namespace {} is not supported", name.local, name.space));
    }
    if (root && name.local != "svg") return std::unexpected(fmt::format("the root element is <{}>, not <svg>", name.local));
    if (!root && name.local == "svg") return std::unexpected("a nested <svg> is not supported");
    if (name.local != "svg" && name.local != "g" && name.local != "path") {
      return std::unexpected(fmt::format("<{}> is not supported (only <svg>, <g> and <path>)", name.local));
    }
    if (stack_.size() >= kMaxDepth) return std::unexpected(fmt::format("elements nested deeper than {}", kMaxDepth));
    if (!stack_.empty() && stack_.back().node.kind == SvgNode::Kind::path) {
      return std::unexpected("a <path> cannot hold other elements");
    }

    Frame frame;
    // A copy, so what this element changes reaches its descendants but not its siblings.
    frame.style = stack_.empty() ? Style{} : stack_.back().style;
    frame.node.kind = name.local == "path" ? SvgNode::Kind::path : SvgNode::Kind::group;
    // expat passes names and values in turn, ended by a null pointer; xmlns declarations are not
    // among them.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
      if (auto r = attribute(name.local, split_name(a[0]), a[1], frame); !r) return r;
    }
    // Has to wait for all attributes, as viewBox, width and height can come in any order.
    if (root) {
      if (auto r = finish_root(); !r) return r;
    }
    // Groups hand their fill down through the frame's style; a path gets it written to the node,
    // once its own attributes have been applied.
    if (frame.node.kind == SvgNode::Kind::path) {
      frame.node.fill = frame.style.fill;
      frame.node.fill_opacity = frame.style.fill_opacity;
      frame.node.fill_rule = frame.style.fill_rule;
    }
    stack_.push_back(std::move(frame));
    return {};
  }

  // Names with no bearing on the picture are skipped. Whatever is not handled ends in an error
  // instead of being dropped, so a transform or a stroke fails the document and does not yield a
  // different drawing.
  std::expected<void, std::string> attribute(std::string_view element, Name name, std::string_view value, Frame& frame) {
    if (name.space == kXmlNamespace) return {};  // xml:space, xml:lang
    if (!name.space.empty()) {
      return std::unexpected(fmt::format("the attribute {}:{} of <{}> is not supported", name.space, name.local, element));
    }
    const std::string_view n = name.local;
    if (n == "id" || n == "role" || n.starts_with("aria-") || n.starts_with("data-")) return {};
    if (n == "fill") return fill(value, frame.style);
    if (n == "fill-opacity") {
      // The style already holds the parent's value, so inherit means leaving it alone.
      if (trim(value) == "inherit") return {};
      auto v = opacity_value(n, value);
      if (!v) return std::unexpected(v.error());
      frame.style.fill_opacity = *v;
      return {};
    }
    if (n == "opacity") {
      auto v = opacity_value(n, value);
      if (!v) return std::unexpected(v.error());
      frame.node.opacity = *v;
      return {};
    }
    if (n == "fill-rule") {
      const auto v = trim(value);
      if (v == "nonzero") {
        frame.style.fill_rule = FillRule::nonzero;
      } else if (v == "evenodd") {
        frame.style.fill_rule = FillRule::evenodd;
      } else if (v != "inherit") {
        return std::unexpected(fmt::format("fill-rule '{}' is not nonzero or evenodd", value));
      }
      return {};
    }
    if (element == "path" && n == "d") {
      auto path = parse_path_data(value);
      if (!path) return std::unexpected(path.error());
      frame.node.path = std::move(*path);
      return {};
    }
    if (element == "svg") {
      if (n == "version" || n == "baseProfile") return {};
      if (n == "viewBox") return view_box(value);
      if (n == "width" || n == "height") return length(n, value, n == "width" ? width_ : height_);
      if (n == "preserveAspectRatio") {
        const auto v = trim(value);
        if (v == "xMidYMid meet" || v == "xMidYMid") return {};
        if (v == "none") {
          document_.preserve_aspect = false;
          return {};
        }
        return std::unexpected(fmt::format("preserveAspectRatio '{}' is not supported", value));
      }
    }
    return std::unexpected(fmt::format("the attribute {} of <{}> is not supported", n, element));
  }

  static std::expected<void, std::string> fill(std::string_view value, Style& style) {
    const std::string v = lower(trim(value));
    if (v == "inherit") return {};
    if (v == "none") {
      style.fill.reset();
      return {};
    }
    std::optional<Rgb> colour;
    if (v.starts_with('#')) {
      colour = hex_colour(std::string_view(v).substr(1));
    } else if (v.starts_with("rgb(") && v.ends_with(')')) {
      // Drops the 4 characters of "rgb(" and the closing bracket: of the 10 in "rgb(1,2,3)" the
      // middle 5 remain.
      colour = functional_colour(std::string_view(v).substr(4, v.size() - 5));
    } else {
      for (const auto& [colour_name, rgb] : kColourNames) {
        if (v == colour_name) colour = rgb;
      }
    }
    if (!colour) return std::unexpected(fmt::format("fill '{}' is not a supported colour", value));
    style.fill = colour;
    return {};
  }

  std::expected<void, std::string> view_box(std::string_view value) {
    std::array<double, 4> v{};
    std::string_view rest = trim(value);
    for (std::size_t i = 0; i < 4; ++i) {
      // Commas are optional, and number_length also splits values that touch, so "0-5 24,24" reads
      // as 0, -5, 24, 24.
      const std::size_t length = number_length(rest);
      const auto number = length == 0 ? std::nullopt : number_value(rest.substr(0, length));
      if (!number) return std::unexpected(fmt::format("viewBox '{}' is not four numbers", value));
      v[i] = *number;
      rest = trim(rest.substr(length));
      if (i < 3 && !rest.empty() && rest.front() == ',') rest = trim(rest.substr(1));
    }
    if (!rest.empty()) return std::unexpected(fmt::format("viewBox '{}' is not four numbers", value));
    // finish_root divides by these sides, so zero must not get through.
    if (v[2] <= 0 || v[3] <= 0) return std::unexpected(fmt::format("viewBox '{}' has no area", value));
    document_.view_box = ViewBox{v[0], v[1], v[2], v[3]};
    return {};
  }

  // One px counts as one user unit, so the suffix does not change the value.
  static std::expected<void, std::string> length(std::string_view name, std::string_view value,
                                                 std::optional<double>& out) {
    auto v = whole_number(value);
    if (!v) v = whole_number(value, "px");
    if (!v) return std::unexpected(fmt::format("{} '{}' is not a length in user units or px", name, value));
    if (*v <= 0) return std::unexpected(fmt::format("{} '{}' is not positive", name, value));
    out = *v;
    return {};
  }

  std::expected<void, std::string> finish_root() {
    const auto& box = document_.view_box;
    // Past this test a missing side implies a viewBox, so box can be dereferenced below.
    if (!box && (!width_ || !height_)) return std::unexpected("the root <svg> has neither a viewBox nor a width and height");
    // A missing side follows the viewBox's aspect.
    if (width_ && !height_) height_ = *width_ * box->height / box->width;
    // Does nothing when the line above filled in the height, as the width is set then. With
    // viewBox "0 0 24 12" and height 6 the width is 6 * 24 / 12 = 12.
    if (height_ && !width_) width_ = *height_ * box->width / box->height;
    document_.width = width_ ? *width_ : box->width;
    document_.height = height_ ? *height_ : box->height;
    return {};
  }

  XML_Parser parser_;
  std::optional<std::string> error_;
  std::vector<Frame> stack_;
  SvgDocument document_;
  std::optional<double> width_, height_;
  bool root_seen_ = false;
};

}  // namespace

std::expected<SvgDocument, std::string> parse_svg(std::string_view text) { return Reader().read(text); }

}  // namespace quorvantel::modules::theme_icon
