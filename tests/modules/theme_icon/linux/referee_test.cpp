// The logo's raster against rsvg-convert's rendering of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "modules/augment/convert/image/decode.hpp"
#include "modules/theme_icon/embedded.hpp"
#include "modules/theme_icon/theme_icon.hpp"
#include "support/temp_dir.hpp"

namespace quorvantel::modules::theme_icon {
namespace {

// Over premultiplied channels, so the colour of a transparent pixel does not count.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Squared differences are summed over all four channels, alpha included, which is why the mean
  // divides by the full byte count. The loop is bounded by a alone, so b must hold at least as
  // many bytes.
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    // Alpha is scaled to 0..1 so the products stay on the 0..255 scale: red 200 at alpha 128
    // counts as about 100.
    const double aa = a[i + 3] / 255.0, ab = b[i + 3] / 255.0;
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = a[i + c] * aa - b[i + c] * ab;
      sum += d * d;
    }
    const double d = static_cast<double>(a[i + 3]) - static_cast<double>(b[i + 3]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  // Identical images have no error to divide by; infinity still passes a lower bound.
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ThemeIconReferee, LogoMatchesRsvgConvertAt512) {
  testing::TempDir dir;
  testing::write(dir / "logo.svg", logo_svg());
  const std::string command = "rsvg-convert -w 512 -h 512 '" + dir.file("logo.svg") + "' -o '" + dir.file("rsvg.png") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  auto referee = augment::convert::image::decode_file(dir.file("rsvg.png"));
  ASSERT_TRUE(referee) << referee.error();
  ASSERT_EQ(referee->image.width, 512u);
  ASSERT_EQ(referee->image.height, 512u);

  auto ours = window_icon(logo_svg());
  ASSERT_TRUE(ours);
  const double db = psnr(ours->rgba, referee->image.rgba);
  // 35 dB allows a mean squared error of about 20.6, or some 4.5 levels of 255 per channel.
  EXPECT_GE(db, 35.0);
  RecordProperty("psnr_db", std::to_string(db));
}

}  // namespace
}  // namespace quorvantel::modules::theme_icon
