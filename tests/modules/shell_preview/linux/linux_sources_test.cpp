// The Linux sources on real files: PDFs made here by cairo's PDF writer (a producer
// independent of the poppler renderer), pictures, and a planted thumbnail cache.

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "log/log.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/augment/pdf/pdf.hpp"
#include "platform/linux/glib.hpp"
#include "modules/shell_preview/linux/thumbnail_lookup.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "modules/shell_preview/thumbnail_png.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::modules::shell_preview {
namespace {

using log::Level;

// A one-page PDF of the given size in points, black in its top half, white below.
void write_pdf(const std::string& path, double width, double height) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  // Only the top half is painted. The lower half stays empty in the PDF, so its white comes from
  // the background the renderer fills in.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_rectangle(cr, 0, 0, width, height / 2);
  cairo_fill(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out the rest of the PDF, so the status read afterwards also covers write
  // errors, and the file is complete before a test opens it.
  cairo_surface_finish(surface);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
}

// Red is the first of a pixel's four bytes. In a picture 362 wide, x 181 and y 128 give (128 * 362
// + 181) * 4 = 186068.
std::uint8_t red_at(const ShellPreviewImage& p, std::uint32_t x, std::uint32_t y) {
  return p.rgba[(std::size_t{y} * p.width + x) * 4];
}

// Points the freedesktop cache at a folder of the test, and back again afterwards.
class CacheHome {
 public:
  explicit CacheHome(const std::string& folder) {
    // The value is copied into a string because the pointer from getenv may no longer hold after
    // setenv.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  ~CacheHome() {
    // A variable that was not set is removed again, since leaving it set to an empty string would
    // be a different state.
    if (old_) {
      setenv("XDG_CACHE_HOME", old_->c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
  }

 private:
  std::optional<std::string> old_;
};

// Members are built in order of declaration and destroyed in reverse: dir must come before cache,
// whose initialiser uses it, and the environment is put back before the folder object goes.
class LinuxSources : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  CacheHome cache{dir.file("cache")};

  // Plants a thumbnail for `file` in <cache>/thumbnails/<folder>.
  void plant(const std::string& file, const std::string& folder, std::uint32_t w, std::uint32_t h,
             std::int64_t mtime) {
    // The file name is derived from the same URI that is stored inside the PNG; a lookup needs
    // both to match the file.
    const auto uri = platform::file_uri(file).value();
    const std::string name = dir.file("cache/thumbnails/" + folder + "/" + thumbnail_file_name(uri));
    testing::write(name, "");
    // The time is the caller's choice, so a test can plant a thumbnail that is out of date.
    test::write_bytes(name, fixtures::png_with_texts(w, h, {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(mtime)}}));
  }

  static std::int64_t mtime_of(const std::string& file) {
    struct stat st{};
    // An ASSERT cannot be used in a function that returns a value. If stat fails, the zeroed
    // struct makes the result 0.
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return st.st_mtime;
  }
};

TEST_F(LinuxSources, PdfPagesRenderWithTheTargetOnTheLongerSide) {
  struct Case {
    double w, h;
    std::uint32_t want_w, want_h;
  };
  // The longer side becomes 512 and the other follows the ratio: 595.276 / 841.89 * 512 = 362.02,
  // so 362.
  for (const Case& c : {Case{595.276, 841.89, 362, 512}, Case{841.89, 595.276, 512, 362}}) {
    const auto path = dir.file("page.pdf");
    write_pdf(path, c.w, c.h);
    const auto page = render_pdf_first_page(path, 512);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, c.want_w);
    EXPECT_EQ(page->height, c.want_h);
    ASSERT_EQ(page->rgba.size(), std::size_t{page->width} * page->height * 4);
    // The samples lie in the middle of each half, away from the edge between them, and the limits
    // leave room for small rendering differences.
    EXPECT_LT(red_at(*page, page->width / 2, page->height / 4), 30) << "the top half is black";
    EXPECT_GT(red_at(*page, page->width / 2, page->height * 3 / 4), 225) << "the rest is white";
    EXPECT_EQ(page->rgba[3], 255) << "rendered on white, so opaque";
  }
}

TEST_F(LinuxSources, PdfPageWithoutTargetKeepsItsSizeInDeviceIndependentPixels) {
  const auto path = dir.file("a4.pdf");
  write_pdf(path, 595.276, 841.89);  // 210 x 297 mm
  const auto page = render_pdf_first_page(path, 0);
  ASSERT_TRUE(page);
  // Points are 1/72 inch and these pixels 1/96 inch: 595.276 * 96 / 72 = 793.70 gives 794, and
  // 841.89 * 96 / 72 = 1122.52 gives 1123.
  EXPECT_EQ(page->width, 794u);
  EXPECT_EQ(page->height, 1123u);
}

// Both share the PDF library's process-wide settings; a preview's closing must not take
// them from the reader.
TEST_F(LinuxSources, PdfReaderStillReadsAfterAPagePreviewClosed) {
  const auto path = dir.file("shared.pdf");
  write_pdf(path, 200, 100);
  // Opens the document afresh and closes it on return, so each call depends on the library being
  // usable at that moment. A page without text still has to yield a value.
  auto read = [&] {
    const auto doc = augment::pdf::open_file(path);
    return doc && doc->text().has_value();
  };
  // Reading first shows that the file is readable at all; the calls then alternate, so each side
  // is also used after the other has closed.
  ASSERT_TRUE(read());
  ASSERT_TRUE(render_pdf_first_page(path, 64));
  EXPECT_TRUE(read());
  ASSERT_TRUE(render_pdf_first_page(path, 64));
}

TEST_F(LinuxSources, GenerateTakesThePdfPathAndSaysSo) {
  const auto path = dir.file("report.PDF");
  write_pdf(path, 595.276, 841.89);
  const log::Capture capture;
  const auto page = generate(path, 512);
  ASSERT_TRUE(page);
  EXPECT_TRUE(capture.contains(Level::info, log_target, "shell_preview: poppler OK path=" + path + " → 362x512"));
}

TEST_F(LinuxSources, DamagedPdfIsLoggedAndFallsBack) {
  const auto path = dir.file("broken.pdf");
  // The header looks like a PDF but no objects follow. The file exists, so this failure is logged,
  // unlike that of a missing file.
  testing::write(path, "%PDF-1.4\nnot really\n");
  const log::Capture capture;
  // No thumbnail is planted for this file, so the fallback comes up empty too.
  EXPECT_FALSE(generate(path, 512));
  bool logged = false;
  for (const auto& r : capture.records()) {
    if (r.target == pdf_log_target && r.level == Level::warn && r.message.starts_with("linux_pdf: poppler could not open")) {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(capture.contains(Level::warn, log_target,
                               "shell_preview: poppler returned None path=" + path + " -- " +
                                   std::string(linux_words.pdf_fallback)));
}

TEST_F(LinuxSources, PicturesComeAtAboutTheTargetSize) {
  const auto path = dir.file("wide.png");
  test::write_bytes(path, augment::convert::image::encode_png(test::pattern(1000, 500, true)).value());
  const auto big = shell_thumb(path, 512);
  // Scaling 1000 x 500 by 512 / 1000 gives 512 x 256.
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 512u);
  EXPECT_EQ(big->height, 256u);
  // Compares the red byte of each pixel with its alpha; a larger value could not come from
  // premultiplying.
  for (std::size_t i = 0; i < big->rgba.size(); i += 4) {
    ASSERT_LE(big->rgba[i], big->rgba[i + 3]) << "premultiplied colour never exceeds alpha";
  }
  const auto small = shell_thumb(path, 2000);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 1000u) << "never enlarged";
}

TEST_F(LinuxSources, TextFileHasNoThumbnailUntilACurrentOneIsCached) {
  const auto path = dir.file("notes.txt");
  testing::write(path, "hello");
  EXPECT_FALSE(shell_thumb(path, 512));

  // Ten seconds off the file's own time is enough for the lookup to refuse this one.
  plant(path, "large", 40, 30, mtime_of(path) - 10);  // made before the file last changed
  EXPECT_FALSE(shell_thumb(path, 512));

  // For 512 the "normal" folder is searched last, so the lookup has to pass over the outdated
  // entry in "large" and carry on.
  plant(path, "normal", 20, 15, mtime_of(path));
  // Started only now, so the records come from the next lookup and not from the two that found
  // nothing.
  const log::Capture capture;
  auto thumb = shell_thumb(path, 512);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 20u);
  EXPECT_EQ(thumb->height, 15u);
  // 200 is the red that png_with_texts paints, which shows that the planted picture was the one
  // decoded.
  EXPECT_EQ(thumb->rgba[0], 200);
  EXPECT_EQ(thumb->rgba[3], 255);
  EXPECT_FALSE(capture.records().empty());
  EXPECT_EQ(capture.records().front().target, thumb_log_target);

  // The 20 x 15 thumbnail is still current, so only the order of folders decides in favour of this
  // one.
  plant(path, "x-large", 60, 45, mtime_of(path));
  thumb = shell_thumb(path, 512);
  ASSERT_TRUE(thumb);
  EXPECT_EQ(thumb->width, 60u) << "the folder of the asked size comes first";
}

// The example of the freedesktop thumbnail convention.
TEST(LinuxThumbnailNames, AreTheMd5OfTheFileUri) {
  EXPECT_EQ(platform::file_uri("/home/jens/photos/me.png"), "file:///home/jens/photos/me.png");
  EXPECT_EQ(thumbnail_file_name("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
  // A space and a # must be escaped; a bare # would begin a URI fragment. Different escaping would
  // also give a different hash, and so miss thumbnails stored by other programs.
  EXPECT_EQ(platform::file_uri("/tmp/a b#1.txt"), "file:///tmp/a%20b%231.txt");
}

TEST_F(LinuxSources, CacheFolderCanBeGivenDirectly) {
  const auto path = dir.file("notes.txt");
  testing::write(path, "hello");
  // This folder holds far larger thumbnails than 128 asks for, so the search has to continue past
  // the better fitting folders.
  plant(path, "xx-large", 8, 8, mtime_of(path));
  EXPECT_TRUE(cached_thumbnail(path, 128, dir.path() / "cache" / "thumbnails"));
  // The planted thumbnail is still in the default cache, so finding nothing shows that the given
  // folder replaces the default instead of adding to it.
  EXPECT_FALSE(cached_thumbnail(path, 128, dir.path() / "elsewhere"));
  // The default root follows XDG_CACHE_HOME, which the fixture has pointed at its own folder.
  EXPECT_EQ(thumbnail_cache_root(), dir.path() / "cache" / "thumbnails");
}

TEST_F(LinuxSources, MissingFilesGiveNothingQuietly) {
  const log::Capture capture;
  // A path that does not exist is an ordinary outcome here: no record may appear under any target.
  EXPECT_FALSE(render_pdf_first_page(dir.file("none.pdf"), 512));
  EXPECT_FALSE(shell_thumb(dir.file("none.png"), 512));
  EXPECT_TRUE(capture.records().empty());
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview
