/*
 * Pins how a path is sorted into an item kind and a MIME type, and how a StashItem is written to
 * JSON and read back. Writing has two routes, to_json for text and to_json_value with dump for a
 * value tree, and the reading tests state which inputs are accepted and what absent keys become.
 * The random round trip joins the two sides: it sends generated items through both routes and
 * compares them whole.
 */
#include <gtest/gtest.h>

#include <random>

#include "state/stash_item.hpp"

namespace quorvantel::state {
namespace {

using json::dump;
using json::from_json_text;
using json::to_json;
using json::to_json_value;

// Letter case does not matter, and a name without a dot counts whole as its extension, so `md` is
// text/markdown. Kind and MIME type are separate answers: `icon.ico` is an image with no MIME
// type, and the folder flag decides the kind of `holiday.png` but leaves its image/png.
TEST(FileKinds, KindAndMimeByExtension) {
  struct Case {
    const char* path;
    bool folder;
    StashItemKind kind;
    std::optional<std::string> mime;
  } cases[] = {
      {R"(C:\Photos\Holiday.JPG)", false, StashItemKind::image, "image/jpeg"},
      {R"(C:\Docs\report.final.PDF)", false, StashItemKind::file, std::nullopt},
      {R"(C:\Docs\archive.tar.gz)", false, StashItemKind::file, std::nullopt},
      {"notes.", false, StashItemKind::file, std::nullopt},
      {".bashrc", false, StashItemKind::file, std::nullopt},
      {".png", false, StashItemKind::image, "image/png"},
      {R"(C:\Pics\holiday.png)", true, StashItemKind::folder, "image/png"},
      {R"(C:\Src\main.rs)", false, StashItemKind::text, std::nullopt},
      {R"(C:\Img\icon.ico)", false, StashItemKind::image, std::nullopt},
      {R"(C:\Img\logo.svg)", false, StashItemKind::image, "image/svg+xml"},
      {R"(C:\Web\page.htm)", false, StashItemKind::file, std::nullopt},
      {R"(C:\Docs\readme.markdown)", false, StashItemKind::file, std::nullopt},
      {"md", false, StashItemKind::text, "text/markdown"},
      {R"(C:\build.old\README)", false, StashItemKind::file, std::nullopt},
      {"a.ZIP", false, StashItemKind::file, "application/zip"},
      {"x.Json", false, StashItemKind::text, "application/json"},
      {"caf\xC3\x89.TXT", false, StashItemKind::text, "text/plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_for_path(c.path, c.folder), c.kind) << c.path;
    EXPECT_EQ(mime_for_extension(c.path), c.mime) << c.path;
  }
}

StashItem sample() {
  return StashItem{.id = "5f0c3a1e-0000-4000-8000-000000000001",
                   .kind = StashItemKind::image,
                   .name = "a.png",
                   .sizeBytes = 12,
                   .path = std::nullopt,
                   .stagedPath = "/s/a.png",
                   .preview = std::nullopt,
                   .mimeType = "image/png",
                   .selected = true,
                   .stagedAt = 1700000000,
                   .missing = false};
}

// to_json keeps the field order of the struct, while the value form comes out with sorted keys, so
// `missing` moves from last place to fourth. Empty optionals are written as null, not left out.
TEST(StashItemJson, BothFormsWriteEveryKey) {
  EXPECT_EQ(to_json(sample()),
            R"({"id":"5f0c3a1e-0000-4000-8000-000000000001","kind":"image","name":"a.png","sizeBytes":12,)"
            R"("path":null,"stagedPath":"/s/a.png","preview":null,"mimeType":"image/png","selected":true,)"
            R"("stagedAt":1700000000,"missing":false})");
  EXPECT_EQ(dump(to_json_value(sample())),
            R"({"id":"5f0c3a1e-0000-4000-8000-000000000001","kind":"image","mimeType":"image/png","missing":false,)"
            R"("name":"a.png","path":null,"preview":null,"selected":true,"sizeBytes":12,"stagedAt":1700000000,)"
            R"("stagedPath":"/s/a.png"})");
}

// Unknown keys are skipped. The optional texts may be null, but stagedAt may only be absent. A
// kind is its exact lower-case name, or an object holding that name with null. Sizes must be whole
// numbers of at most 2^64-1; one more is refused. The array form takes the fields in declaration
// order and can drop the last two: 9 and 11 elements pass, 8 and 12 fail.
TEST(StashItemJson, ReadingRules) {
  // Kept without braces so that a case can append further keys before closing the object.
  const std::string base = R"("id":"i","kind":"file","name":"n","sizeBytes":1,"selected":false)";
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"{" + base + "}", true},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":1})", false},
      {R"({"id":"i","kind":"Image","name":"n","sizeBytes":1,"selected":false})", false},
      {R"({"id":"i","kind":{"image":null},"name":"n","sizeBytes":1,"selected":false})", true},
      {R"({"id":"i","kind":{"image":1},"name":"n","sizeBytes":1,"selected":false})", false},
      {R"({"id":"i","kind":{},"name":"n","sizeBytes":1,"selected":false})", false},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":-1,"selected":false})", false},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":1.5,"selected":false})", false},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":"1","selected":false})", false},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":18446744073709551615,"selected":false})", true},
      {R"({"id":"i","kind":"file","name":"n","sizeBytes":18446744073709551616,"selected":false})", false},
      {"{" + base + R"(,"path":null,"preview":null,"extra":[1,{"x":null}]})", true},
      {"{" + base + R"(,"stagedAt":null})", false},
      {"{" + base + R"(,"path":3})", false},
      {R"(["i","file","n",1,null,null,null,null,false])", true},
      {R"(["i","file","n",1,null,null,null,null])", false},
      {R"(["i","file","n",1,null,null,null,null,false,5,true])", true},
      {R"(["i","file","n",1,null,null,null,null,false,5,true,1])", false},
      {R"("i")", false},
      {"null", false},
  };
  for (const auto& c : cases) {
    auto r = from_json_text<StashItem>(c.text);
    // The error text is read only when there is no value, so a case that was wrongly accepted
    // prints just its input.
    EXPECT_EQ(r.has_value(), c.ok) << c.text << (r ? "" : " -> " + r.error().text());
  }
}

// A repeated key is no error and the last one wins, so id ends as `b`. Keys left out give 0, false
// and an empty optional.
TEST(StashItemJson, AbsentOptionalsAndRepeatedKeys) {
  auto r = from_json_text<StashItem>(R"({"id":"a","id":"b","kind":"text","name":"n","sizeBytes":1,"selected":true})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, "b");
  EXPECT_EQ(r->stagedAt, 0u);
  EXPECT_FALSE(r->missing);
  EXPECT_FALSE(r->path);
}

TEST(StashItemJson, OneBadElementRejectsTheList) {
  auto list = json::parse(R"([{"id":"a","kind":"file","name":"n","sizeBytes":1,"selected":false},)"
                          R"({"id":"b","kind":"file","sizeBytes":1,"selected":false},)"
                          R"({"id":"c","kind":"file","name":"n","sizeBytes":1,"selected":false}])");
  ASSERT_TRUE(list);
  // The second element has no name. That fails the list as a whole, and the error path carries the
  // element's zero-based position.
  auto r = json::list_from_json_array<StashItem>(*list);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().path, "[1]");
}

// Mixes characters that JSON must escape with two-byte and four-byte UTF-8 ones. Each piece is a
// whole character, so any 0 to 11 of them joined stay valid UTF-8.
std::string random_text(std::mt19937& rng) {
  static constexpr std::string_view kPieces[] = {"a", "Z", " ", "\"", "\\", "\n", "\x01", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                                 "/", "."};
  std::string s;
  const int n = static_cast<int>(rng() % 12);
  for (int i = 0; i < n; ++i) s += kPieces[rng() % std::size(kPieces)];
  return s;
}

TEST(StashItemJson, RandomisedRoundTripThroughBothForms) {
  std::mt19937 rng(12345);
  // About one in three is absent. The others can still be empty strings, so a round trip that
  // confused empty with null would fail.
  auto maybe = [&]() -> std::optional<std::string> {
    if (rng() % 3 == 0) return std::nullopt;
    return random_text(rng);
  };
  for (int i = 0; i < 300; ++i) {
    // Two 32-bit draws fill each 64-bit number, so many lie above 2^53, where a detour through
    // double would lose digits. Only the kind values 0 to 3 are drawn.
    StashItem item{.id = random_text(rng),
                   .kind = static_cast<StashItemKind>(rng() % 4),
                   .name = random_text(rng),
                   .sizeBytes = (std::uint64_t{rng()} << 32) | rng(),
                   .path = maybe(),
                   .stagedPath = maybe(),
                   .preview = maybe(),
                   .mimeType = maybe(),
                   .selected = rng() % 2 == 0,
                   .stagedAt = (std::uint64_t{rng()} << 32) | rng(),
                   .missing = rng() % 2 == 0};
    auto from_text = from_json_text<StashItem>(to_json(item));
    ASSERT_TRUE(from_text) << to_json(item);
    EXPECT_EQ(*from_text, item);
    auto from_value = from_json_text<StashItem>(dump(to_json_value(item)));
    ASSERT_TRUE(from_value);
    EXPECT_EQ(*from_value, item);
  }
  EXPECT_EQ(*from_json_text<StashItem>(to_json(StashItem{})), StashItem{});
}

}  // namespace
}  // namespace quorvantel::state
