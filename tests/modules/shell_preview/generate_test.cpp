/*
 * Runs the preview dispatcher against fake sources that answer with preset pictures and note each
 * call, then compares the returned picture, the order of calls and the captured log records. A PDF
 * path is tried with the PDF renderer first and with the thumbnail source only when that gives
 * nothing; other paths go to the thumbnail source alone. Each log capture has to exist before the
 * call it watches. The last test swaps the fakes for the build's own sources and takes its
 * expected names from platform_words, so it holds on each platform.
 */
#include "modules/shell_preview/shell_preview.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::shell_preview {
namespace {

using log::Level;

// Every byte is 255, so the picture is opaque white. Widening w to size_t first keeps the product
// from wrapping in 32 bits.
ShellPreviewImage picture(std::uint32_t w, std::uint32_t h) {
  return {std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255), w, h};
}

// Sources that answer as told and note what they were asked.
struct FakeSources {
  // Both start empty, so a source whose picture a test leaves unset answers with nothing, which is
  // how failure is played.
  std::optional<ShellPreviewImage> pdf, thumb;
  std::vector<std::string> calls;

  // The lambdas hold this and read the pictures when called, so the fake must outlive the returned
  // Sources and stay where it is.
  Sources sources() {
    return {
        .render_pdf_first_page =
            [this](std::string_view path, std::uint32_t target) {
              calls.push_back("pdf " + std::string(path) + " " + std::to_string(target));
              return pdf;
            },
        .shell_thumb =
            [this](std::string_view path, std::uint32_t size) {
              calls.push_back("thumb " + std::string(path) + " " + std::to_string(size));
              return thumb;
            },
    };
  }
};

// Keeps the order of capture, which lets tests index the result, and drops records that other
// parts of the program logged meanwhile.
std::vector<log::Record> records_of(const log::Capture& capture, std::string_view target) {
  std::vector<log::Record> out;
  for (auto& r : capture.records()) {
    if (r.target == target) out.push_back(r);
  }
  return out;
}

TEST(ShellPreviewGenerate, PdfExtensionIsTheTextAfterTheLastDotInAnyCase) {
  struct Case {
    const char* path;
    bool pdf;
  };
  // In "/docs.pdf/report" the last dot belongs to a folder, so the text after it is "pdf/report"
  // and does not match. A bare "pdf" has no dot at all, while ".pdf" counts although nothing
  // stands before the dot.
  const Case cases[] = {
      {"report.pdf", true},      {"C:\\docs\\report.PDF", true}, {"/docs/report.Pdf", true},
      {"archive.tar.pdf", true}, {".pdf", true},                 {"report.pdfx", false},
      {"report.pdf.txt", false}, {"pdf", false},                 {"/docs.pdf/report", false},
      {"C:\\x.pdf\\report", false}, {"report.", false},          {"report.p\xc3\x9f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(has_pdf_extension(c.path), c.pdf) << c.path;
}

// The records of the Windows build, word for word.
TEST(ShellPreviewGenerate, PdfThatFailsFallsBackToTheThumbnailWithTheWindowsRecords) {
  FakeSources fake;
  fake.thumb = picture(300, 400);
  const log::Capture capture;
  const auto out = generate_with("C:\\s\\report.PDF", 512, fake.sources(), windows_words);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 300u);
  // Both sources get the path and target unchanged, and the renderer is asked first.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pdf C:\\s\\report.PDF 512", "thumb C:\\s\\report.PDF 512"}));
  const auto records = records_of(capture, log_target);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, Level::debug);
  EXPECT_EQ(records[0].message, "shell_preview::generate path=C:\\s\\report.PDF target_px=512");
  EXPECT_EQ(records[1].level, Level::warn);
  EXPECT_EQ(records[1].message,
            "shell_preview: Windows.Data.Pdf returned None path=C:\\s\\report.PDF -- falling back to "
            "IShellItemImageFactory (will only succeed if a PDF thumbnail provider is registered, e.g. Edge / Adobe "
            "Reader)");
  EXPECT_EQ(records[2].level, Level::info);
  EXPECT_EQ(records[2].message, "shell_preview: IShellItemImageFactory OK path=C:\\s\\report.PDF → 300x400");
}

TEST(ShellPreviewGenerate, RenderedPdfIsReturnedWithoutAskingForAThumbnail) {
  FakeSources fake;
  fake.pdf = picture(362, 512);
  // A thumbnail is on offer too, with a different size, so picking the wrong source would show in
  // the width as well as in the calls.
  fake.thumb = picture(1, 1);
  const log::Capture capture;
  const auto out = generate_with("report.pdf", 512, fake.sources(), windows_words);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 362u);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pdf report.pdf 512"}));
  EXPECT_TRUE(capture.contains(Level::info, log_target, "shell_preview: Windows.Data.Pdf OK path=report.pdf → 362x512"));
}

TEST(ShellPreviewGenerate, OtherFilesGoStraightToTheThumbnail) {
  FakeSources fake;
  const log::Capture capture;
  // The extension is "pdfx", so the renderer is skipped, and the fake has no thumbnail, so the
  // whole call gives nothing.
  EXPECT_FALSE(generate_with("report.pdfx", 256, fake.sources(), windows_words));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"thumb report.pdfx 256"}));
  const auto records = records_of(capture, log_target);
  // One record fewer than in the PDF case: without a PDF attempt there is no warning about falling
  // back.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].level, Level::warn);
  EXPECT_EQ(records[1].message,
            "shell_preview: IShellItemImageFactory returned None path=report.pdfx -- the OS shell has no thumbnail for "
            "this file type, popover will fall back to text / icon");
}

TEST(ShellPreviewGenerate, LinuxWordsDoNotClaimTheWindowsSources) {
  FakeSources fake;
  const log::Capture capture;
  // Both fakes give nothing, so the failure wording of the renderer and of the thumbnailer is
  // exercised in one call.
  EXPECT_FALSE(generate_with("a.pdf", 64, fake.sources(), linux_words));
  for (const auto& r : capture.records()) {
    EXPECT_EQ(r.message.find("Windows"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("IShellItem"), std::string::npos) << r.message;
  }
}

// With this build's own sources: a missing file gives nothing, and only the dispatcher logs.
TEST(ShellPreviewGenerate, MissingPdfGivesTheDispatcherWarningsOnly) {
  const testing::TempDir dir;
  const std::string path = (dir.path() / "missing.pdf").string();
  const log::Capture capture;
  EXPECT_FALSE(generate(path, 512));
  const auto records = records_of(capture, log_target);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].level, Level::warn);
  // A find result of 0 means the message starts with this text; the advice after the path differs
  // by platform and is left unchecked.
  EXPECT_EQ(records[1].message.find(std::string("shell_preview: ") + std::string(platform_words().pdf_renderer) +
                                    " returned None path=" + path),
            0u);
  EXPECT_EQ(records[2].level, Level::warn);
  EXPECT_EQ(records[2].message.find(std::string("shell_preview: ") + std::string(platform_words().thumbnailer) +
                                    " returned None path=" + path),
            0u);
  // The sources log under targets of their own, and a file that does not exist must leave both of
  // those empty.
  EXPECT_TRUE(records_of(capture, pdf_log_target).empty());
  EXPECT_TRUE(records_of(capture, thumb_log_target).empty());
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview
