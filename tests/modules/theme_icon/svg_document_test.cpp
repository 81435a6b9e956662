/*
 * Feeds SVG text to parse_svg and pins both sides of its contract: the size, tree and resolved
 * style it returns for the subset it supports, and the reason it gives when it refuses a document.
 * Tests about paths and groups wrap their body with doc(), which supplies a root with a namespace
 * and a viewBox, while tests about the root write that element out themselves. Nothing is drawn
 * here, and the tests share no state.
 */
#include "modules/theme_icon/svg_document.hpp"

#include <gtest/gtest.h>

namespace quorvantel::modules::theme_icon {
namespace {

constexpr std::string_view kOpen = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)";

std::string doc(std::string_view body) { return std::string(kOpen) + std::string(body) + "</svg>"; }

// The size is the last two numbers of the viewBox, whatever its origin, unless width or height is
// given. One given side fixes the other through the viewBox's ratio: width 64 with a 20 by 10 box
// gives height 64 * 10 / 20 = 32.
TEST(SvgDocument, SizeFromViewBoxOrWidthAndHeight) {
  struct Row {
    std::string root;
    double width, height;
    bool aspect;
  };
  const std::vector<Row> rows = {
      {R"(viewBox="115 200 1650 1650")", 1650, 1650, true},
      {R"(viewBox="0,0,20,10" preserveAspectRatio="none")", 20, 10, false},
      {R"(width="64" height="32px")", 64, 32, true},
      {R"(width="64" viewBox="0 0 20 10")", 64, 32, true},
  };
  for (const auto& row : rows) {
    // The root closes itself, so these rows also show that a document without any content parses.
    auto got = parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg" )" + row.root + "/>");
    ASSERT_TRUE(got) << row.root << ": " << got.error();
    EXPECT_EQ(got->width, row.width) << row.root;
    EXPECT_EQ(got->height, row.height) << row.root;
    EXPECT_EQ(got->preserve_aspect, row.aspect) << row.root;
  }
}

// Fill, fill rule and fill opacity pass down from the group and are already resolved on each path
// node, so the checks read them from the children without looking at the parent. Opacity stays on
// the element that declares it.
TEST(SvgDocument, StyleIsInheritedAndResolvedOnPaths) {
  auto got = parse_svg(doc(R"svg(
    <!-- a comment -->
    <g fill="#0f8" fill-rule="evenodd" fill-opacity="0.5" opacity="0.25">
      <path d="M0 0H5V5Z"/>
      <path fill="RGB(255, 0, 50%)" fill-rule="inherit" fill-opacity="150%" d="M0 0H5V5Z"/>
    </g>
    <path fill="none" d="M0 0H5V5Z"/>
    <path fill="Navy" d=""/>
    <path/>)svg"));
  ASSERT_TRUE(got) << got.error();
  const auto& root = got->root;
  ASSERT_EQ(root.children.size(), 4u);
  const auto& group = root.children[0];
  EXPECT_EQ(group.kind, SvgNode::Kind::group);
  EXPECT_EQ(group.opacity, 0.25);
  ASSERT_EQ(group.children.size(), 2u);
  const auto& a = group.children[0];
  // Each digit of the short form is doubled, so #0f8 is 00 ff 88.
  EXPECT_EQ(a.fill, (Rgb{0x00, 0xff, 0x88}));
  EXPECT_EQ(a.fill_rule, FillRule::evenodd);
  EXPECT_EQ(a.fill_opacity, 0.5);
  EXPECT_EQ(a.opacity, 1);  // the group's opacity is the group's, not inherited
  // The four segments are the moveto, H and V as linetos, and the closepath.
  EXPECT_EQ(a.path.size(), 4u);
  const auto& b = group.children[1];
  // Function and colour names match in any case, and 50% of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(b.fill, (Rgb{255, 0, 128}));
  EXPECT_EQ(b.fill_rule, FillRule::evenodd);
  EXPECT_EQ(b.fill_opacity, 1);  // clamped
  // A fill of none is an empty optional, which differs from a missing fill attribute: that one
  // gives black.
  EXPECT_FALSE(root.children[1].fill.has_value());
  EXPECT_EQ(root.children[2].fill, (Rgb{0, 0, 128}));
  // An empty or missing d is no error; the path keeps its place among the children, so the later
  // indices hold.
  EXPECT_TRUE(root.children[2].path.empty());
  EXPECT_EQ(root.children[3].fill, (Rgb{0, 0, 0}));  // the initial fill is black
}

// Unsupported input must fail as a whole instead of being skipped, since a dropped stroke or
// transform would give a wrong picture without a word. The rows run from broken XML through
// unknown elements and attributes to bad values.
TEST(SvgDocument, AnythingElseIsAnErrorWithItsReason) {
  struct Row {
    std::string text;
    std::string reason;
  };
  const std::vector<Row> rows = {
      {"", "no element found"},
      {"<svg", "line 1, column"},
      {doc("<!-- a -- b -->"), "line 1, column"},
      {doc("<path d='M0 0'>"), "mismatched tag"},
      {R"(<svg viewBox="0 0 10 10"/>)", "the root <svg> has no xmlns=\"http://www.w3.org/2000/svg\""},
      {R"(<html xmlns="http://www.w3.org/2000/svg"/>)", "the root element is <html>, not <svg>"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", "neither a viewBox nor a width and height"},
      {doc("<rect width='5' height='5'/>"), "line 1: <rect> is not supported"},
      {doc("\n<svg/>"), "line 2: a nested <svg> is not supported"},
      {doc("<path d='M0 0'><path/></path>"), "a <path> cannot hold other elements"},
      {doc("<path stroke='red' d='M0 0'/>"), "the attribute stroke of <path> is not supported"},
      {doc("<path style='fill:red' d='M0 0'/>"), "the attribute style of <path> is not supported"},
      {doc("<g transform='scale(2)'/>"), "the attribute transform of <g> is not supported"},
      {doc("<path fill='currentColor' d='M0 0'/>"), "fill 'currentColor' is not a supported colour"},
      {doc("<path fill='#12345' d='M0 0'/>"), "fill '#12345' is not a supported colour"},
      {doc("<path fill-rule='odd' d='M0 0'/>"), "fill-rule 'odd' is not nonzero or evenodd"},
      {doc("<path opacity='half' d='M0 0'/>"), "opacity 'half' is not a number"},
      {doc("<path d='M0 0 L'/>"), "path data at offset 6: expected a number"},
      {doc("hello"), "text content is not supported"},
      {doc("<x:a xmlns:x='urn:x'/>"), "<a> of the namespace urn:x is not supported"},
      {doc("<path xmlns:x='urn:x' x:y='1' d='M0 0'/>"), "the attribute urn:x:y of <path> is not supported"},
      {"<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'b'>]>" + doc(""), "document type declarations are not supported"},
      {doc("<?php x ?>"), "the processing instruction <?php?> is not supported"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 10"/>)", "viewBox '0 0 0 10' has no area"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10"/>)", "is not four numbers"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="10%" height="5"/>)", "width '10%' is not a length"},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1" preserveAspectRatio="xMinYMin slice"/>)",
       "preserveAspectRatio 'xMinYMin slice' is not supported"},
  };
  for (const auto& row : rows) {
    auto got = parse_svg(row.text);
    ASSERT_FALSE(got) << row.text;
    // The reason is looked for anywhere in the message, so a row can leave out the text around it,
    // such as the column.
    EXPECT_NE(got.error().find(row.reason), std::string::npos) << row.text << "\ngave: " << got.error();
  }
}

// The tags balance and each group is valid by itself, so depth is the one thing left to refuse:
// 100 levels against a limit of 64.
TEST(SvgDocument, DeepNestingIsRefused) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += "<g>";
  for (int i = 0; i < 100; ++i) body += "</g>";
  auto got = parse_svg(doc(body));
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("nested deeper than 64"), std::string::npos) << got.error();
}

}  // namespace
}  // namespace quorvantel::modules::theme_icon
