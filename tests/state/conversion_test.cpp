/*
 * Checks how conversion kinds and quick presets are written to and read from JSON, how they are
 * labelled, and which stash items they apply to. Most checks are table rows run through one loop,
 * with the row's text in the failure message. Writing has two forms, direct text in field order
 * and a value tree whose keys come out sorted, while reading takes a keyed object or a positional
 * array. The matching tests depend on an item's name alone, which is why they build items with
 * nothing else set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/conversion.hpp"

namespace quorvantel::state {
namespace {

using json::dump;
using json::from_json_text;
using json::to_json;
using json::to_json_value;

// Leaves the paths at their defaults, so a result can only come from the name.
StashItem named(std::string name) {
  StashItem item;
  item.name = std::move(name);
  return item;
}

TEST(ConversionKindJson, BothFormsOfEachVariant) {
  // text is the direct form, with the type first; value is the dumped tree with its keys in
  // alphabetical order. Both must read back to the same kind. An image without a size limit still
  // writes maxDimension as null, and 4294967295 is the largest value 32 bits can hold.
  struct Case {
    ConversionKind kind;
    const char* text;
    const char* value;
  } cases[] = {
      {ConversionKind::image(ImageFormat::webp, 85), R"({"type":"image","format":"webp","quality":85,"maxDimension":null})",
       R"({"format":"webp","maxDimension":null,"quality":85,"type":"image"})"},
      {ConversionKind::image(ImageFormat::gif, 0, 4294967295u),
       R"({"type":"image","format":"gif","quality":0,"maxDimension":4294967295})",
       R"({"format":"gif","maxDimension":4294967295,"quality":0,"type":"image"})"},
      {ConversionKind::document(DocumentFormat::plainText), R"({"type":"document","format":"plainText"})",
       R"({"format":"plainText","type":"document"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(c.kind), c.text);
    EXPECT_EQ(dump(to_json_value(c.kind)), c.value);
    // Comparing the whole result with the kind covers failure too: a refused text compares unequal
    // and is never dereferenced.
    EXPECT_EQ(from_json_text<ConversionKind>(c.text), c.kind) << c.text;
    EXPECT_EQ(json::from_json_value<ConversionKind>(to_json_value(c.kind)), c.kind) << c.value;
  }
}

// An object may leave out maxDimension but not quality, while an array must have its exact length,
// so a missing size limit has to be written as null there. Unknown keys are skipped, as with the
// quality given to a document. When a key comes twice the last one counts: "document" followed by
// "image" reads as an image.
TEST(ConversionKindJson, ReadingRules) {
  const auto png100 = ConversionKind::image(ImageFormat::png, 100);
  const auto jpeg90 = ConversionKind::image(ImageFormat::jpeg, 90);
  const auto md = ConversionKind::document(DocumentFormat::markdown);
  // Names match exactly, so "Image", "JPEG" and "jpg" are refused. A format may also be an object
  // with the name as key and null as value, but the type may not. Quality takes the whole numbers
  // 0 to 255, so 256, -1 and even 85.0 fail, and values above 100 pass. maxDimension ends at
  // 4294967295; one more is refused.
  struct Case {
    const char* text;
    std::optional<ConversionKind> want;  // none: refused
  } cases[] = {
      // object form
      {R"({"type":"image","format":"png","quality":100})", png100},
      {R"({"type":"image","format":"png","quality":100,"maxDimension":null})", png100},
      {R"({"type":"image","format":"png"})", std::nullopt},
      {R"({"type":"document","format":"markdown","quality":80})", md},
      {R"({"type":"Image","format":"png","quality":100})", std::nullopt},
      {R"({"format":"png","quality":100})", std::nullopt},
      {R"({"type":"document","format":"png","type":"image","quality":100})", png100},
      {R"({"type":{"image":null},"format":"png","quality":100})", std::nullopt},
      {R"({"type":1,"format":"png","quality":100})", std::nullopt},
      {R"({"type":"document"})", std::nullopt},
      // array form
      {R"(["image","jpeg",90,null])", jpeg90},
      {R"(["image","jpeg",90])", std::nullopt},
      {R"(["image","jpeg",90,null,1])", std::nullopt},
      {R"(["document","markdown"])", md},
      {R"(["document"])", std::nullopt},
      {R"(["document","markdown",1])", std::nullopt},
      {R"([])", std::nullopt},
      {R"(["Document","markdown"])", std::nullopt},
      // other types
      {R"("image")", std::nullopt},
      {"null", std::nullopt},
      {"3", std::nullopt},
      // formats
      {R"({"type":"image","format":"jpg","quality":90})", std::nullopt},
      {R"({"type":"image","format":"JPEG","quality":90})", std::nullopt},
      {R"({"type":"document","format":"text"})", std::nullopt},
      {R"({"type":"image","format":{"png":null},"quality":100})", png100},
      {R"({"type":"image","format":{"png":1},"quality":100})", std::nullopt},
      // quality and maxDimension widths
      {R"({"type":"image","format":"png","quality":256})", std::nullopt},
      {R"({"type":"image","format":"png","quality":-1})", std::nullopt},
      {R"({"type":"image","format":"png","quality":85.0})", std::nullopt},
      {R"({"type":"image","format":"png","quality":"85"})", std::nullopt},
      {R"({"type":"image","format":"png","quality":0})", ConversionKind::image(ImageFormat::png, 0)},
      {R"({"type":"image","format":"png","quality":255})", ConversionKind::image(ImageFormat::png, 255)},
      {R"({"type":"image","format":"png","quality":1,"maxDimension":4294967295})",
       ConversionKind::image(ImageFormat::png, 1, 4294967295u)},
      {R"({"type":"image","format":"png","quality":1,"maxDimension":4294967296})", std::nullopt},
      {R"({"type":"image","format":"png","quality":1,"maxDimension":-1})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = from_json_text<ConversionKind>(c.text);
    if (c.want) {
      // The error is read only when there is one, since asking a successful result for its error
      // is not allowed.
      EXPECT_EQ(r, *c.want) << c.text << (r ? "" : " -> " + r.error().text());
    } else {
      EXPECT_FALSE(r) << c.text;
    }
  }
}

// The first row has no format either, yet the error names type: the type is judged first because
// it decides which fields follow. In the array row the path is the field's name, quality, and not
// its position.
TEST(ConversionKindJson, ErrorsNameTheKey) {
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      {R"({"type":"Image"})", "type"},
      {R"({"type":"image","format":"jpg","quality":1})", "format"},
      {R"(["image","png",256,null])", "quality"},
  };
  for (const auto& c : cases) {
    auto r = from_json_text<ConversionKind>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().path, c.path) << r.error().text();
  }
}

TEST(ConversionKindJson, CommandArgumentRefusalNamesCommandAndArgument) {
  // The kind is taken from the "options" key of the arguments, here in its array form, and the
  // other keys do not matter.
  auto ok = conversion_kind_from_command_arg(*json::parse(R"({"ids":[],"options":["document","html"]})"),
                                             "convert_stash_items");
  EXPECT_EQ(ok, ConversionKind::document(DocumentFormat::html));

  // In turn: the key is absent, it is null, its type is unknown, and the arguments are no object
  // at all. Each must give the same opening text, so a caller can tell which command and argument
  // failed.
  const char* refused[] = {R"({"ids":[]})", R"({"options":null})", R"({"options":{"type":"video"}})", "null"};
  for (const char* args : refused) {
    auto r = conversion_kind_from_command_arg(*json::parse(args), "convert_stash_item");
    ASSERT_FALSE(r) << args;
    EXPECT_TRUE(r.error().starts_with("invalid args `options` for command `convert_stash_item`: ")) << r.error();
  }
  auto bad = conversion_kind_from_command_arg(*json::parse(R"({"options":{"type":"image","format":"jpg"}})"), "c");
  ASSERT_FALSE(bad);
  // The reader's own error follows that opening, so the message also names the field and the value
  // it did not know.
  EXPECT_NE(bad.error().find("format: unknown variant \"jpg\""), std::string::npos) << bad.error();
}

TEST(QuickConvertPresetJson, FormsAndReadingRules) {
  // The extensions go out as they were entered: ".JPG" keeps its dot and capitals, and is only
  // evened out when a preset is matched against a file.
  const QuickConvertPreset preset{.id = "p1",
                                  .label = "Small WebP",
                                  .kind = ConversionKind::image(ImageFormat::webp, 70, 1024),
                                  .sourceExtensions = {"png", ".JPG"}};
  EXPECT_EQ(to_json(preset),
            R"({"id":"p1","label":"Small WebP","kind":{"type":"image","format":"webp","quality":70,"maxDimension":1024},)"
            R"("sourceExtensions":["png",".JPG"]})");
  EXPECT_EQ(dump(to_json_value(preset)),
            R"({"id":"p1","kind":{"format":"webp","maxDimension":1024,"quality":70,"type":"image"},)"
            R"("label":"Small WebP","sourceExtensions":["png",".JPG"]})");

  // sourceExtensions is the one field that may be missing, in an object as well as at the end of
  // an array. Missing is not the same as null, which is refused.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"({"id":"a","label":"b","kind":["document","html"]})", true},
      {R"({"id":"a","label":"b","kind":["document","html"],"sourceExtensions":null})", false},
      {R"({"id":"a","label":"b","kind":["document","html"],"sourceExtensions":[1]})", false},
      {R"({"id":"a","kind":["document","html"]})", false},
      {R"(["a","b",["document","html"]])", true},
      {R"(["a","b",["document","html"],["md"]])", true},
      {R"(["a","b",["document","html"],["md"],1])", false},
      {R"(["a","b"])", false},
  };
  for (const auto& c : cases) {
    auto r = from_json_text<QuickConvertPreset>(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : " -> " + r.error().text());
  }
  // Leaving the extensions out gives an empty list, which PresetApplies shows to mean no limit
  // within the family.
  EXPECT_TRUE(from_json_text<QuickConvertPreset>(cases[0].text)->sourceExtensions.empty());

  auto list = json::from_json_text<std::vector<QuickConvertPreset>>(
      R"([{"id":"a","label":"b","kind":["document","html"]},{"id":"c","kind":["document","html"]}])");
  ASSERT_FALSE(list);
  // One bad element fails the whole list, and the path gives its place counted from zero: the
  // second preset has no label.
  EXPECT_EQ(list.error().path, "[1]");
}

// PNG and GIF carry a quality too, but the label drops it. For WebP and JPEG the number is shown
// as stored, so 0 and 255 appear without clamping. A size limit such as 800 does not show up in
// the label.
TEST(ConversionLabel, ShowsQualityOnlyForLossyImages) {
  struct Case {
    ConversionKind kind;
    const char* label;
  } cases[] = {
      {ConversionKind::document(DocumentFormat::plainText), "Plain text"},
      {ConversionKind::document(DocumentFormat::markdown), "Markdown"},
      {ConversionKind::document(DocumentFormat::html), "HTML"},
      {ConversionKind::image(ImageFormat::webp, 85, 800), "WebP 85%"},
      {ConversionKind::image(ImageFormat::webp, 0), "WebP 0%"},
      {ConversionKind::image(ImageFormat::jpeg, 255), "JPEG 255%"},
      {ConversionKind::image(ImageFormat::png, 85), "PNG"},
      {ConversionKind::image(ImageFormat::gif, 85, 10), "GIF"},
  };
  for (const auto& c : cases) EXPECT_EQ(conversion_label(c.kind), c.label);
}

// The part after the last dot decides, whatever its case, so "photo.png.zip" counts as a zip and
// has no family. A name without a dot is looked up whole: "md" is a document, "README" is nothing
// known. "notes." leaves an empty extension, which matches no family.
TEST(ConversionFamily, ByNameOnly) {
  struct Case {
    const char* name;
    std::optional<ConversionFamily> family;
  } cases[] = {
      {"Scan.TIF", ConversionFamily::image}, {"a.tiff", ConversionFamily::image},
      {"a.bmp", ConversionFamily::image},    {"notes.Text", ConversionFamily::document},
      {"x.PDF", ConversionFamily::document}, {"x.htm", ConversionFamily::document},
      {"md", ConversionFamily::document},    {"data.json", std::nullopt},
      {"README", std::nullopt},              {"icon.ico", std::nullopt},
      {"logo.svg", std::nullopt},            {"notes.", std::nullopt},
      {"photo.png.zip", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(conversion_family(named(c.name)), c.family) << c.name;

  // Both paths end in .png while the name says .zip; the name wins, so there is no family.
  StashItem item = named("archive.zip");
  item.path = "/home/u/photo.png";
  item.stagedPath = "/s/photo.png";
  EXPECT_EQ(conversion_family(item), std::nullopt);
}

// Both conditions must hold: the item's family has to be that of the preset's kind, and its
// extension has to be listed unless the list is empty.
TEST(PresetApplies, FamilyThenExtensions) {
  auto preset = [](ConversionKind kind, std::vector<std::string> exts) {
    return QuickConvertPreset{.id = "p", .label = "P", .kind = std::move(kind), .sourceExtensions = std::move(exts)};
  };
  // Matches "a.png" and "b.JPG", as the dot and the case are ignored on both sides. "c.jpeg" is
  // not covered by "jpg": spellings of one format are separate entries.
  const auto image_pngjpg = preset(ConversionKind::image(ImageFormat::webp, 80), {".PNG", "jpg"});
  const auto doc_any = preset(ConversionKind::document(DocumentFormat::markdown), {});
  // Can match nothing: a pdf is listed but belongs to the document family, and a png has the right
  // family but is not listed.
  const auto image_pdf = preset(ConversionKind::image(ImageFormat::webp, 80), {"pdf"});
  // Spaces are not trimmed, so this entry does not match "a.png".
  const auto spaced = preset(ConversionKind::image(ImageFormat::webp, 80), {" png"});
  // More than one leading dot is stripped, so "..png" works like "png".
  const auto dotted = preset(ConversionKind::image(ImageFormat::webp, 80), {"..png"});
  struct Case {
    const QuickConvertPreset* preset;
    const char* name;
    bool applies;
  } cases[] = {
      {&image_pngjpg, "a.png", true},  {&image_pngjpg, "b.JPG", true},  {&image_pngjpg, "c.jpeg", false},
      {&image_pngjpg, "d.pdf", false}, {&image_pngjpg, "e.gif", false}, {&doc_any, "x.pdf", true},
      {&doc_any, "x.htm", true},       {&doc_any, "x.png", false},      {&doc_any, "x.docx", false},
      {&image_pdf, "x.pdf", false},    {&image_pdf, "x.png", false},    {&spaced, "a.png", false},
      {&dotted, "a.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_applies(named(c.name), *c.preset), c.applies) << c.name;
}

}  // namespace
}  // namespace quorvantel::state
