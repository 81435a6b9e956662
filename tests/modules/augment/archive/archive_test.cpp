/*
 * Packs and unpacks real files through the archive module and compares the resulting trees, entry
 * names, item fields and error texts. Ordinary archives come from compress, zip or ZipWriter;
 * raw_zip supplies those with repeated, missing or hostile entries. Results are staged in item
 * folders below root(), and item_folders() is checked after refusals to show that nothing stays
 * behind. The last test drives the writer directly with very small limits, where entry order and
 * data are most likely to go wrong.
 */
#include "modules/augment/archive/archive.hpp"

#include <gtest/gtest.h>

#include <random>

#include "support/archive_fixture.hpp"
#include "support/links.hpp"
#include "support/raw_zip.hpp"

namespace quorvantel::modules::augment::archive {
namespace {

using testing::ArchiveFixture;
using testing::error_text;
using testing::present;
using testing::raw_zip;
using testing::RawEntry;
using testing::write;

// Lists the names in index order, repeated ones included. A failed open comes back as a single
// made-up name, so the caller's comparison fails and prints the reason.
std::vector<std::string> entry_names(const std::filesystem::path& archive) {
  std::vector<std::string> out;
  auto reader = ZipReader::open(archive);
  if (!reader) return {"open failed: " + reader.error().text()};
  for (std::uint64_t i = 0; i < reader->entries(); ++i) out.emplace_back(zip_get_name(reader->get(), i, 0));
  return out;
}

// Only the name is set, so the answer cannot depend on a path or on content. Case is ignored and
// the part after the last dot decides; a name without a dot is taken whole, which is why plain
// "zip" counts.
TEST(IsZipItem, ByExtensionOfTheName) {
  const std::pair<const char*, bool> cases[] = {{"photos.ZIP", true}, {"photos.zip.txt", false}, {"photos.", false},
                                                {"zip", true},        {"a.zipx", false},         {".zip", true}};
  for (auto [name, expected] : cases) {
    state::StashItem item;
    item.name = name;
    EXPECT_EQ(is_zip_item(item), expected) << name;
  }
}

using Archives = ArchiveFixture;

TEST_F(Archives, CompressFolderThenExtractGivesTheSameTree) {
  const auto src = dir / "report";
  write(src / "a.txt", "alpha");
  write(src / "docs" / "b.txt", std::string(200000, 'b'));
  write(src / "r\xC3\xA9sum\xC3\xA9.txt", "unicode");
  // The explicit length is needed because the data begins with a NUL, which would otherwise end
  // the string at once.
  write(src / "\xE6\x97\xA5\xE6\x9C\xAC" / "\xE3\x83\x87.bin", std::string("\0\1\2", 3));
  // No file lies below this folder, so it survives the round trip only if it gets an entry of its
  // own.
  ASSERT_TRUE(platform::create_dirs(src / "sub" / "empty"));

  auto zipped = compress(item_at(src));
  ASSERT_TRUE(zipped) << error_text(zipped);
  EXPECT_EQ(zipped->name, "report.zip");
  EXPECT_EQ(zipped->id, "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(zipped->mimeType, "application/zip");
  EXPECT_TRUE(zipped->selected);
  EXPECT_EQ(zipped->stagedAt, 77u);
  EXPECT_FALSE(zipped->path);
  const auto archive = platform::path_from_utf8(*zipped->stagedPath);
  // The archive lies two levels down, as root, item folder, file, so results with equal names do
  // not collide.
  EXPECT_EQ(archive.parent_path().parent_path(), root());
  EXPECT_EQ(zipped->sizeBytes, std::filesystem::file_size(archive));
  auto names = entry_names(archive);
  EXPECT_NE(std::find(names.begin(), names.end(), "sub/empty/"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "docs/b.txt"), names.end());
  // Entry names are relative to the packed folder. If they began with "report", extraction into a
  // folder named after the archive would nest the tree one level too deep.
  for (const auto& n : names) EXPECT_NE(n.rfind("report", 0), 0u) << n;

  auto unpacked = extract(item_at(archive));
  ASSERT_TRUE(unpacked) << error_text(unpacked);
  EXPECT_EQ(unpacked->kind, state::StashItemKind::folder);
  EXPECT_EQ(unpacked->name, "report");
  // The sum of the file contents: "alpha" is 5 bytes, "unicode" 7 and the binary file 3. Folders
  // add nothing.
  EXPECT_EQ(unpacked->sizeBytes, 5u + 200000 + 7 + 3);
  EXPECT_EQ(tree(platform::path_from_utf8(*unpacked->stagedPath)), tree(src));
}

TEST_F(Archives, CompressFileAndFolderLinks) {
  write(dir / "photo.png", "png");
  auto one = compress(item_at(dir / "photo.png"));
  ASSERT_TRUE(one) << error_text(one);
  EXPECT_EQ(one->name, "photo.zip");
  EXPECT_EQ(entry_names(platform::path_from_utf8(*one->stagedPath)), std::vector<std::string>{"photo.png"});

  // A link back to the folder itself is skipped rather than walked for ever.
  const auto src = dir / "loop";
  write(src / "f.txt", "f");
  // The skip ends the test here, but the single-file checks above have already run.
  if (!testing::make_dir_link(src, src / "again")) GTEST_SKIP() << "no folder link here (wine makes no junction to its own parent)";
  auto looped = compress(item_at(src));
  ASSERT_TRUE(looped) << error_text(looped);
  EXPECT_EQ(entry_names(platform::path_from_utf8(*looped->stagedPath)), std::vector<std::string>{"f.txt"});
}

TEST_F(Archives, MissingSourcesAreRefused) {
  state::StashItem none;
  none.name = "x.zip";
  EXPECT_EQ(error_text(extract(none)), "unsupported item type for this augmentation");
  EXPECT_EQ(error_text(compress(none)), "unsupported item type for this augmentation");
  // This item does have a path, only with nothing at it, hence a different error from the item
  // that names no source at all.
  auto gone = item_at(dir / "gone.zip");
  EXPECT_EQ(error_text(extract(gone)), "I/O error: source path missing");
  EXPECT_EQ(error_text(compress(gone)), "I/O error: source path missing");
  EXPECT_EQ(item_folders(), 0u);
}

TEST_F(Archives, ExtractionNamesAndEdgeCases) {
  const auto plain = dir / "photos.zip";
  // Two things an ordinary packer would avoid: "a.txt" occurs twice, and "x/y.txt" has no entry
  // for its folder. The later file wins and the missing parent is created.
  write(plain, raw_zip({{"a.txt", "A"}, {"docs/", ""}, {"docs/b.txt", "B"}, {"x/y.txt", "Y"}, {"a.txt", "A2"}}));
  auto out = extract(item_at(plain));
  ASSERT_TRUE(out) << error_text(out);
  EXPECT_EQ(tree(platform::path_from_utf8(*out->stagedPath)),
            (std::map<std::string, std::string>{
                {"a.txt", "A2"}, {"docs/", ""}, {"docs/b.txt", "B"}, {"x/", ""}, {"x/y.txt", "Y"}}));
  // "A2", "B" and "Y" make 2 + 1 + 1 = 4. Counting the overwritten "A" as well would give 5.
  EXPECT_EQ(out->sizeBytes, 4u);

  // "...zip" has the stem "..": that must not become the folder, which would be the root.
  for (const char* name : {"...zip", "backup.tar.zip"}) {
    write(dir / name, raw_zip({}));
    auto empty = extract(item_at(dir / name));
    ASSERT_TRUE(empty) << error_text(empty);
    EXPECT_EQ(empty->name, std::string(name) == "...zip" ? "extracted" : "backup.tar");
    EXPECT_EQ(empty->sizeBytes, 0u);
    EXPECT_EQ(platform::path_from_utf8(*empty->stagedPath).parent_path().parent_path(), root());
  }

  write(dir / "not.zip", "this is no archive");
  EXPECT_EQ(error_text(extract(item_at(dir / "not.zip"))).rfind("zip error: ", 0), 0u);
  // One folder each for photos.zip, "...zip" and backup.tar.zip; the file that is no archive left
  // none.
  EXPECT_EQ(item_folders(), 3u);
}

// Each refused name comes after a good entry, which must not survive the refusal.
TEST_F(Archives, HostileNamesAreRefusedAndLeaveNothing) {
  // The same list holds on every platform, including names only Windows treats specially: drive
  // letters, streams, device names, and the trailing dots and spaces it strips, which could turn
  // ".. " into "..". In "a//../../evil" the empty part is no level, so the second ".." climbs out.
  const char* names[] = {"../evil.txt", "a/../../evil.txt", "/evil.txt", "C:\\evil.txt", "C:evil.txt",
                         "\\\\server\\share\\evil.txt", "a\\..\\..\\evil.txt", ".. /evil.txt", ".../evil.txt",
                         "a/.. /b", "file.txt:stream", "CON", "nul.txt", "Com1.log", "LPT1", "a/aux/b", "lpt\xC2\xB9",
                         "x<y", "a?", "", "a\001b", "trailing.", "trailing ", "a//../../evil"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    write(dir / "h.zip", raw_zip({{"ok.txt", "fine"}, {name, "evil"}}));
    // Entries count from 0, so entry 1 is the bad one behind ok.txt.
    EXPECT_EQ(error_text(extract(item_at(dir / "h.zip"))),
              "zip error: archive entry 1 has an unsafe path; refusing to extract");
    EXPECT_EQ(item_folders(), 0u);
    EXPECT_FALSE(present(dir / "evil.txt"));
  }
  // What stays allowed.
  write(dir / "fine.zip", raw_zip({{"a/../b.txt", "b"}, {"./c.txt", "c"}, {"cone/e.txt", "e"}, {"console.txt", "f"}}));
  // "a/../b.txt" never climbs above the target, and "cone" and "console.txt" merely begin like a
  // device name. The four files hold one byte each.
  auto fine = extract(item_at(dir / "fine.zip"));
  ASSERT_TRUE(fine) << error_text(fine);
  EXPECT_EQ(fine->sizeBytes, 4u);
}

TEST_F(Archives, LinksBombsAndDeepNestingAreRefused) {
  struct Case {
    const char* what;
    std::vector<RawEntry> entries;
    const char* error_start;
  };
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += "d/";
    return s + "f.txt";
  }();
  // Mode 0120777 marks a symbolic link, and method 8 is Deflate. The claimed total is 0xFFFFFFF0 =
  // 4294967280 plus the 2 bytes of ok.txt, or 4294967282. The last name needs its length of 13 so
  // that the part after the NUL reaches the archive; read as a C string it would be a harmless
  // "a".
  const Case cases[] = {
      {"symbolic link", {{"ok.txt", "ok"}, {"link", "/etc/passwd", 0120777}},
       "zip error: archive entry 1 is a symbolic link; refusing to extract"},
      // An empty Deflate stream that claims to hold almost 4 GiB.
      {"claimed 4 GiB", {{"ok.txt", "ok"}, {"big.bin", std::string("\x03\x00", 2), 0100644, 8, 0xFFFFFFF0}},
       "zip error: archive would expand to 4294967282 bytes, more than 100 times its size of"},
      {"deep nesting", {{"ok.txt", "ok"}, {deep, "x"}}, "zip error: archive entry 1 has an unsafe path"},
      {"NUL in the name", {{"ok.txt", "ok"}, {std::string("a\0/../../evil", 13), "x"}}, "zip error: archive entry 1 has an unsafe path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(dir / "h.zip", raw_zip(c.entries));
    const auto text = error_text(extract(item_at(dir / "h.zip")));
    EXPECT_EQ(text.rfind(c.error_start, 0), 0u) << text;
    EXPECT_EQ(item_folders(), 0u);
  }
}

TEST_F(Archives, ExtractionStopsWhenTheDiskWouldFill) {
  write(dir / "a.zip", raw_zip({{"a.txt", std::string(100, 'a')}}));
  ASSERT_TRUE(platform::create_dirs(dir / "t"));
  // One byte too few is free. The refusal comes from the sizes the archive states, before a.txt is
  // created.
  auto r = extract_into(dir / "a.zip", dir / "t", {.max_ratio = 100, .free_bytes = 99});
  EXPECT_EQ(error_text(r), "zip error: archive would expand to 100 bytes, more than the 99 bytes free; refusing to extract");
  EXPECT_FALSE(present(dir / "t" / "a.txt"));
}

TEST_F(Archives, WriteZipArchiveKeepsOrderAndRefusesDuplicates) {
  write(dir / "one" / "photo.jpg", "1");
  write(dir / "two" / "photo.jpg", "2");
  write(dir / "b.txt", "b");
  state::StashItem nowhere;
  nowhere.name = "nowhere";
  // The item without a path and the one whose file is gone are left out silently, whereas compress
  // reports an error for either.
  const state::StashItem ordered[] = {item_at(dir / "b.txt"), nowhere, item_at(dir / "one" / "photo.jpg"),
                                      item_at(dir / "gone.txt")};
  auto packed = zip(ordered);
  ASSERT_TRUE(packed) << error_text(packed);
  EXPECT_EQ(entry_names(platform::path_from_utf8(*packed->stagedPath)), (std::vector<std::string>{"b.txt", "photo.jpg"}));
  EXPECT_FALSE(packed->selected);
  EXPECT_NE(packed->id, ordered[0].id);
  EXPECT_GT(packed->stagedAt, 0u);
  // The name's seconds are read before packing and stagedAt after it, so they may differ.
  ASSERT_TRUE(packed->name.starts_with("archive_") && packed->name.ends_with(".zip")) << packed->name;
  // "archive_" is 8 characters and ".zip" 4, so dropping 12 leaves the digits. The check above
  // must come first, or a shorter name would make the subtraction wrap.
  const auto named_at = std::stoull(packed->name.substr(8, packed->name.size() - 12));
  EXPECT_LE(named_at, packed->stagedAt);
  EXPECT_LE(packed->stagedAt - named_at, 60u);
  EXPECT_EQ(packed->kind, state::StashItemKind::file);

  const std::size_t before = item_folders();
  // Entries are named by file name alone, so these two files from different folders clash.
  const state::StashItem twins[] = {item_at(dir / "one" / "photo.jpg"), item_at(dir / "two" / "photo.jpg")};
  EXPECT_EQ(error_text(zip(twins)).rfind("zip error: ", 0), 0u);
  EXPECT_EQ(item_folders(), before);

  const state::StashItem folder[] = {item_at(dir / "one")};
  EXPECT_EQ(error_text(zip(folder)).rfind("I/O error: ", 0), 0u);
  EXPECT_EQ(item_folders(), before);

  const state::StashItem empty[] = {nowhere};
  // With nothing usable to pack the result is still a readable archive with no entries, not an
  // error.
  auto none = zip(empty);
  ASSERT_TRUE(none) << error_text(none);
  EXPECT_EQ(entry_names(platform::path_from_utf8(*none->stagedPath)), std::vector<std::string>{});
}

// Workers that wait on the writer all the time still give every entry, in order, with data
// that reads back (libzip checks each CRC as it reads).
TEST_F(Archives, ATightPipelineKeepsEntryOrderAndData) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 gen(11);
  std::map<std::string, std::string> expected;
  std::vector<std::string> order;
  auto writer = ZipWriter::create(dir / "t.zip", {.threads = 4, .budget = 1, .piece = 256, .reader_pieces = 1});
  ASSERT_TRUE(writer) << error_text(writer);
  for (int i = 0; i < 40; ++i) {
    if (i % 9 == 0) {
      const std::string folder = "d" + std::to_string(i) + "/";
      ASSERT_TRUE(writer->add_dir(folder, {}));
      expected[folder] = "";
      order.push_back(folder);
    }
    // Sizes vary from 0 for the first file up to 19940 at i = 20, so empty files and files of many
    // 256-byte pieces both occur.
    std::string data(static_cast<std::size_t>(i * 997 % 20000), '\0');
    // Every third file draws on all 256 byte values and hardly compresses; the others use four
    // values and shrink well, so the workers' output sizes differ widely.
    for (auto& c : data) c = static_cast<char>(gen() % (i % 3 == 0 ? 256 : 4));
    const std::string name = "f" + std::to_string(i) + ".bin";
    write(dir / "src" / name, data);
    ASSERT_TRUE(writer->add_file(dir / "src" / name, name, {}));
    expected[name] = data;
    order.push_back(name);
  }
  ASSERT_TRUE(writer->finish());
  // The order is kept in its own vector because the map sorts by name and would put f10.bin before
  // f2.bin.
  EXPECT_EQ(entry_names(dir / "t.zip"), order);
  ASSERT_TRUE(platform::create_dirs(dir / "out"));
  auto out = extract_into(dir / "t.zip", dir / "out");
  ASSERT_TRUE(out) << error_text(out);
  EXPECT_EQ(tree(dir / "out"), expected);
}

}  // namespace
}  // namespace quorvantel::modules::augment::archive
