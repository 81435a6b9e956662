// The Windows sources on real files. Under wine the shell may have no thumbnail provider and
// the Windows Runtime PDF renderer is absent: each call must then end in a logged nothing.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "log/log.hpp"
#include "modules/augment/convert/image/encode.hpp"
#include "modules/shell_preview/shell_preview.hpp"
#include "platform/win32/com.hpp"
#include "modules/shell_preview/win32/hbitmap.hpp"
#include "support/image_tools.hpp"

namespace quorvantel::modules::shell_preview {
namespace {

using log::Level;
using Bytes = std::vector<std::uint8_t>;

// A top-down 32-bit DIB section holding the given B,G,R,A pixels in one row.
HBITMAP dib_of(const Bytes& bgra) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(bgra.size() / 4);
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) std::memcpy(bits, bgra.data(), bgra.size());
  return bitmap;
}

TEST(WindowsSources, BitmapPixelsBecomePremultipliedRgba) {
  struct Case {
    Bytes bgra, want;
  };
  const Case cases[] = {
      {{200, 100, 50, 128, 10, 20, 30, 255}, {25, 50, 100, 128, 30, 20, 10, 255}},
      {{200, 100, 50, 0, 10, 20, 30, 0}, {50, 100, 200, 255, 30, 20, 10, 255}},  // no alpha channel
  };
  for (const Case& c : cases) {
    HBITMAP bitmap = dib_of(c.bgra);
    ASSERT_NE(bitmap, nullptr);
    const auto out = win32::hbitmap_to_rgba(bitmap);
    DeleteObject(bitmap);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 2u);
    EXPECT_EQ(out->height, 1u);
    EXPECT_EQ(out->rgba, c.want);
  }
  EXPECT_FALSE(win32::hbitmap_to_rgba(nullptr));
}

// A picture that shows something, or exactly one warning that names the file; never a crash,
// never a blank or malformed picture, never a silent nothing.
void expect_picture_or_logged_failure(const std::string& path, std::string_view target,
                                      std::optional<ShellPreviewImage> (*source)(std::string_view, std::uint32_t)) {
  const log::Capture capture;
  const auto out = source(path, 256);
  std::size_t warnings = 0;
  for (const auto& r : capture.records()) {
    if (r.level != Level::warn) continue;
    ++warnings;
    EXPECT_EQ(r.target, target) << r.message;
    EXPECT_NE(r.message.find("path=" + path), std::string::npos) << r.message;
  }
  if (!out) {
    EXPECT_EQ(warnings, 1u) << "a failure is said once: " << path;
    return;
  }
  EXPECT_EQ(warnings, 0u) << path;
  EXPECT_GE(out->width, 1u);
  EXPECT_GE(out->height, 1u);
  EXPECT_LE(std::max(out->width, out->height), 4096u) << path;
  ASSERT_EQ(out->rgba.size(), std::size_t{out->width} * out->height * 4);
  bool inked = false;
  for (std::size_t i = 3; i < out->rgba.size() && !inked; i += 4) inked = out->rgba[i] != 0;
  EXPECT_TRUE(inked) << "a picture of nothing: " << path;
}

TEST(WindowsSources, ShellThumbnailOfRealFilesIsAPictureOrALoggedFailure) {
  const test::ScratchDir dir;
  const auto png = dir.file("picture.png");
  test::write_bytes(png, augment::convert::image::encode_png(test::pattern(64, 48)).value());
  const auto text = dir.file("notes.txt");
  testing::write(text, "hello");
  for (const auto& path : {png, text}) expect_picture_or_logged_failure(path, thumb_log_target, shell_thumb);
}

TEST(WindowsSources, PdfRendererIsAPictureOrALoggedFailure) {
  const test::ScratchDir dir;
  const auto pdf = dir.file("page.pdf");
  testing::write(pdf,
                 "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                 "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                 "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
                 "trailer<</Root 1 0 R>>\n%%EOF\n");
  expect_picture_or_logged_failure(pdf, pdf_log_target, render_pdf_first_page);
  // The chain of sources behind it ends in some picture of the file or in none, never a torn one.
  if (const auto out = generate(pdf, 256)) {
    EXPECT_GE(out->width, 1u);
    EXPECT_EQ(out->rgba.size(), std::size_t{out->width} * out->height * 4);
  }
}

// The call initialises COM for itself and undoes only that.
TEST(WindowsSources, ComStateOfTheCallingThreadIsRestored) {
  const test::ScratchDir dir;
  const auto text = dir.file("notes.txt");
  testing::write(text, "hello");
  std::thread([&] {
    (void)shell_thumb(text, 64);
    const HRESULT fresh = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(fresh, S_OK) << "nothing left initialised";
    if (SUCCEEDED(fresh)) CoUninitialize();

    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    (void)shell_thumb(text, 64);       // asks for a single-threaded apartment: refused, left alone
    (void)render_pdf_first_page(text, 64);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE) << "still in its own apartment";
    CoUninitialize();
    CoUninitialize();
  }).join();
}

TEST(WindowsSources, HresultTextNamesTheCode) {
  EXPECT_NE(platform::win32::hresult_text(E_NOINTERFACE).find("0x80004002"), std::string::npos);
}

}  // namespace
}  // namespace quorvantel::modules::shell_preview
