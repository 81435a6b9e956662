// An entry whose data cannot be read fails the archive with that read's error, whatever the
// workers did with the entries around it. (A folder opens for reading here and fails when read.)

#include <gtest/gtest.h>

#include "modules/augment/archive/zip_io.hpp"
#include "platform/names.hpp"
#include "support/archive_fixture.hpp"

namespace quorvantel::modules::augment::archive {
namespace {

using testing::error_text;
using testing::write;
using WriterErrors = testing::ArchiveFixture;

TEST_F(WriterErrors, AnUnreadableEntryFailsTheArchiveWithItsReadError) {
  write(dir / "a.txt", "a");
  ASSERT_TRUE(platform::create_dirs(dir / "folder"));
  auto writer = ZipWriter::create(dir / "t.zip");
  ASSERT_TRUE(writer) << error_text(writer);
  ASSERT_TRUE(writer->add_file(dir / "a.txt", "a.txt", {}));
  ASSERT_TRUE(writer->add_file(dir / "folder", "folder", {}));
  ASSERT_TRUE(writer->add_file(dir / "a.txt", "b.txt", {}));
  EXPECT_EQ(error_text(writer->finish()), "I/O error: read " + platform::path_to_display(dir / "folder") + ": Is a directory");
}

}  // namespace
}  // namespace quorvantel::modules::augment::archive
