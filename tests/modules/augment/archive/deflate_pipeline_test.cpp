#include "modules/augment/archive/deflate_pipeline.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <tuple>

#include "platform/names.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::augment::archive {
namespace {

using testing::write;

// Tight limits, so that workers wait on the budget and the reader's share all the time, and
// files over 2000 bytes are cut into segments.
constexpr DeflateLimits tight{.threads = 3, .budget = 1, .piece = 512, .reader_pieces = 1, .segment = 1000};

std::string inflate_raw(const std::string& deflated) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "inflateInit2 failed";
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  z.avail_in = static_cast<uInt>(deflated.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END && z.avail_in == 0 ? out : "not one whole Deflate stream";
}

// The whole stream of one job, read in odd-sized bites as libzip might.
std::expected<std::string, platform::FsError> read_all(DeflatePipeline& pipeline, std::size_t job) {
  std::string out;
  char bite[777];
  for (;;) {
    auto got = pipeline.read(job, bite, sizeof bite);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return out;
    out.append(bite, *got);
  }
}

std::uint32_t crc_of(const std::string& data) {
  return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

TEST(DeflatePipeline, StreamsComeBackWholeAndInOrder) {
  testing::TempDir dir;
  std::mt19937_64 gen(3);
  std::vector<std::string> contents;
  for (std::size_t size : {0u, 1u, 100u, 70000u, 300000u, 5u, 2000u, 2001u, 65536u, 131072u, 2u}) {
    std::string data(size, '\0');
    // Random halves keep the compressed streams many pieces long; the repeats reach back
    // across segments, into the dictionary each one starts from.
    for (std::size_t i = 0; i < size; ++i) {
      data[i] = i >= 1500 && i % 3000 < 1500 ? data[i - 1500] : i % 2 == 0 ? static_cast<char>(gen()) : 'x';
    }
    contents.push_back(std::move(data));
  }
  DeflatePipeline pipeline(tight);
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto file = dir / ("f" + std::to_string(i));
    write(file, contents[i]);
    ASSERT_EQ(pipeline.add(file, contents[i].size(), i % 2 == 0 ? 6 : 1), i);
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    auto stream = read_all(pipeline, i);
    ASSERT_TRUE(stream) << stream.error().message;
    EXPECT_EQ(inflate_raw(*stream), contents[i]);
    EXPECT_EQ(pipeline.crc(i), crc_of(contents[i]));
  }
}

TEST(DeflatePipeline, FilesThatVanishedOrChangedFailTheirOwnStreamOnly) {
  testing::TempDir dir;
  write(dir / "five", "12345");
  write(dir / "long", std::string(3000, 'l'));  // three segments
  const auto changed = [&](const char* name) {
    return "read " + platform::path_to_display(dir / name) + ": file changed while it was compressed";
  };
  const struct {
    std::string name;
    std::uint64_t listed;
    std::string error_start;  // empty: reads whole
  } cases[] = {
      {"five", 5, ""},
      {"gone", 3, "open " + platform::path_to_display(dir / "gone") + ": "},
      {"five", 9, changed("five")},
      {"five", 2, changed("five")},
      {"long", 5000, changed("long")},  // its later segments find nothing to read
      {"long", 2500, changed("long")},  // its last segment finds more
      {"long", 3000, ""},
      {"five", 5, ""},
  };
  DeflatePipeline pipeline(tight);
  for (const auto& c : cases) pipeline.add(dir / c.name, c.listed, 6);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    auto stream = read_all(pipeline, i);
    if (cases[i].error_start.empty()) {
      ASSERT_TRUE(stream) << stream.error().message;
      EXPECT_EQ(inflate_raw(*stream), cases[i].name == "five" ? "12345" : std::string(3000, 'l'));
    } else {
      ASSERT_FALSE(stream);
      EXPECT_EQ(stream.error().message.rfind(cases[i].error_start, 0), 0u) << stream.error().message;
    }
  }
}

// Workers waiting for a budget that the reader never frees must still end, whether they
// hold one long file's segments or batches of small files.
TEST(DeflatePipeline, EndsWithStreamsUnread) {
  testing::TempDir dir;
  std::mt19937_64 gen(5);
  std::string noise(200000, '\0');
  for (auto& c : noise) c = static_cast<char>(gen());
  write(dir / "noise", noise);
  write(dir / "bit", noise.substr(0, 700));
  for (const auto& [name, size, count] : {std::tuple{"noise", noise.size(), 20}, std::tuple{"bit", std::size_t{700}, 500}}) {
    SCOPED_TRACE(name);
    DeflatePipeline pipeline(tight);
    for (int i = 0; i < count; ++i) pipeline.add(dir / name, size, 6);
    char bite[100];
    ASSERT_TRUE(pipeline.read(0, bite, sizeof bite));
  }
}

// Many small files go to the workers in batches; with the default limits and every core at
// work, each stream still comes back whole, in order, and a broken file fails only its own.
TEST(DeflatePipeline, BatchesOfSmallFilesKeepOrderAndTheirOwnErrors) {
  testing::TempDir dir;
  std::mt19937_64 gen(9);
  std::vector<std::string> contents;
  DeflatePipeline pipeline;
  for (std::size_t i = 0; i < 3000; ++i) {
    // Mostly tiny, now and then one too big for a batch, so batches break around it.
    std::string data(i % 700 == 0 ? 300000 : gen() % 40, '\0');
    for (auto& c : data) c = static_cast<char>('a' + gen() % 3);
    const auto file = dir / ("f" + std::to_string(i));
    write(file, data);
    pipeline.add(i == 1234 ? dir / "missing" : file, data.size(), i % 1000 == 999 ? 1 : 6);
    contents.push_back(std::move(data));
  }
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto stream = read_all(pipeline, i);
    if (i == 1234) {
      ASSERT_FALSE(stream);
      continue;
    }
    ASSERT_TRUE(stream) << i << ": " << stream.error().message;
    ASSERT_EQ(inflate_raw(*stream), contents[i]) << i;
    ASSERT_EQ(pipeline.crc(i), crc_of(contents[i])) << i;
  }
}

}  // namespace
}  // namespace quorvantel::modules::augment::archive
