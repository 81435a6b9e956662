// Archives written here as `unzip` and Python's zipfile read them, and the round trip of a
// file over 4 GiB (ZIP64).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "modules/augment/archive/archive.hpp"
#include "support/archive_fixture.hpp"
#include "support/linux/zip_referees.hpp"

namespace quorvantel::modules::augment::archive {
namespace {

using testing::error_text;
using testing::write;
using Referees = testing::ArchiveFixture;

// Four archives go through the same checks: a folder with an empty subfolder, a single file, a
// selection of files, and an archive made from an item that has no source.
TEST_F(Referees, EveryWrittenArchivePassesUnzipAndZipfile) {
  const auto src = dir / "tree";
  write(src / "a.txt", "alpha");
  // The name holds two-byte UTF-8 letters, so a non-ASCII entry name has to survive both tools.
  write(src / "r\xC3\xA9sum\xC3\xA9.txt", std::string(70000, 'r'));
  // The explicit length of 2 is needed because the data starts with a NUL; without it the string
  // would end there and the file would be empty.
  write(src / "sub" / "b.bin", std::string("\0\xff", 2));
  ASSERT_TRUE(platform::create_dirs(src / "empty"));
  auto folder = compress(item_at(src));
  ASSERT_TRUE(folder) << error_text(folder);
  auto single = compress(item_at(src / "a.txt"));
  ASSERT_TRUE(single) << error_text(single);
  // The second item gets a name that differs from its file on disk, so the last check can prove
  // that the entry is named after the item and not b.bin.
  const state::StashItem several[] = {item_at(src / "a.txt"), item_at(src / "sub" / "b.bin", "\xE6\x97\xA5.bin")};
  auto packed = zip(several);
  ASSERT_TRUE(packed) << error_text(packed);
  state::StashItem nothing;
  const state::StashItem none[] = {nothing};
  auto empty = zip(none);
  ASSERT_TRUE(empty) << error_text(empty);

  // The loop holds addresses so that it can pick out the empty archive by identity and spare it
  // the unzip check.
  for (const auto* item : {&*folder, &*single, &*packed, &*empty}) {
    const auto archive = platform::path_from_utf8(*item->stagedPath);
    SCOPED_TRACE(item->name);
    // unzip calls an empty archive a warning
    if (item != &*empty) {
      EXPECT_TRUE(testing::unzip_accepts(archive));
    }
    // rfind with position 0 matches only at the very start, so an entry whose name contains FAILED
    // would not count as a failure.
    EXPECT_EQ(testing::zipfile_verdict(archive, dir.path()).rfind("FAILED", 0), std::string::npos)
        << testing::zipfile_verdict(archive, dir.path());
  }
  // The verdict of a good archive lists its entry names, one per line, here in the order in which
  // the items were given.
  EXPECT_EQ(testing::zipfile_verdict(platform::path_from_utf8(*packed->stagedPath), dir.path()), "a.txt\n\xE6\x97\xA5.bin\n");
}

// A folder of many tiny files, compressed in batches, reads back whole in both tools.
TEST_F(Referees, AFolderOfManyTinyFilesPassesUnzipAndZipfile) {
  // The files are spread over seven folders by remainder: f10 lands in d3 and holds "100". The
  // contents are one to seven digits long.
  const auto src = dir / "many";
  for (int i = 0; i < 1500; ++i) write(src / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)), std::to_string(i * i));
  auto zipped = compress(item_at(src));
  ASSERT_TRUE(zipped) << error_text(zipped);
  const auto archive = platform::path_from_utf8(*zipped->stagedPath);
  EXPECT_TRUE(testing::unzip_accepts(archive));
  const std::string verdict = testing::zipfile_verdict(archive, dir.path());
  EXPECT_EQ(verdict.rfind("FAILED", 0), std::string::npos) << verdict;
  // The count is 1500 files plus the folders d0 to d6, so those folders have entries of their own
  // and the top folder adds no line.
  EXPECT_EQ(std::count(verdict.begin(), verdict.end(), '\n'), 1500 + 7);
}

// Slow: a sparse file of 4 GiB and a little more, with enough random data at its start
// that the archive stays within the extraction's ratio limit.
TEST_F(Referees, SlowZip64RoundTripOfASparseFile) {
  // This comes to 4294971409 bytes, past the 4294967295 that a 32-bit size field can hold.
  constexpr std::uint64_t size = (std::uint64_t{4} << 30) + 4096 + 17;
  constexpr std::size_t random_bytes = 48u << 20;
  const auto src = dir / "big";
  ASSERT_TRUE(platform::create_dirs(src));
  const auto file = src / "disk.img";
  {
    // The block frees these 48 MiB before compression starts. The size is a multiple of 8, so the
    // loop below fills the buffer to its end.
    std::string noise(random_bytes, '\0');
    std::mt19937_64 gen(7);
    for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
      const auto v = gen();
      std::memcpy(noise.data() + i, &v, 8);
    }
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, noise.data(), noise.size()), static_cast<ssize_t>(noise.size()));
    // Four bytes at size - 4 set the length to exactly size. The range between the noise and this
    // tail is never written and reads back as zeros, which keeps the file sparse.
    ASSERT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
    ::close(fd);
  }
  auto zipped = compress(item_at(src));
  ASSERT_TRUE(zipped) << error_text(zipped);
  auto unpacked = extract(item_at(platform::path_from_utf8(*zipped->stagedPath)));
  ASSERT_TRUE(unpacked) << error_text(unpacked);
  const auto copy = platform::path_from_utf8(*unpacked->stagedPath) / "disk.img";
  EXPECT_EQ(unpacked->sizeBytes, size);
  ASSERT_EQ(std::filesystem::file_size(copy), size);
  // Compare both files piece by piece.
  std::ifstream a(file, std::ios::binary), b(copy, std::ios::binary);
  std::string x(1 << 20, '\0'), y(1 << 20, '\0');
  for (std::uint64_t done = 0; done < size;) {
    // The last read is short and sets eofbit and failbit, but gcount still tells how much arrived:
    // after 4096 full pieces of 1 MiB, 4113 bytes remain.
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    b.read(y.data(), static_cast<std::streamsize>(y.size()));
    ASSERT_EQ(a.gcount(), b.gcount());
    // The comparison is reduced to a bool so that a failure prints the offset and not two buffers
    // of 1 MiB.
    ASSERT_TRUE(std::memcmp(x.data(), y.data(), static_cast<std::size_t>(a.gcount())) == 0) << "differs near " << done;
    done += static_cast<std::uint64_t>(a.gcount());
  }
}

}  // namespace
}  // namespace quorvantel::modules::augment::archive
