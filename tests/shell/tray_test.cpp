/*
 * Checks menus, images and tray icons against a recording desktop, with no real system tray
 * involved. The menu and image tests are plain calls. The tray tests build an App, give its loop
 * to a LoopThread, which makes that thread the main one, and use sync to run work there or to wait
 * for what was posted. The backend's recorded call strings then show what was asked of it and in
 * which order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "fakes/loop_thread.hpp"
#include "fakes/recording_backend.hpp"
#include "fakes/recording_desktop.hpp"
#include "shell/builder.hpp"
#include "shell/image.hpp"
#include "shell/native_window.hpp"
#include "shell/tray.hpp"

namespace quorvantel::shell {
namespace {

using fakes::LoopThread;
using fakes::RecordingBackend;
using ::testing::Contains;
using ::testing::ElementsAre;

Image solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
  Image image{w, h, {}};
  for (std::uint32_t i = 0; i < w * h; ++i) image.rgba.insert(image.rgba.end(), px.begin(), px.end());
  return image;
}

TEST(ShellMenu, ItemsAndMenusRefuseWhatNoSystemShows) {
  struct Row {
    std::string id, label;
    bool ok;
  };
  // The two rows with a NUL inside pass an explicit length, as a string built from the bare
  // literal would stop at the NUL and lose the very character being tested.
  const std::vector<Row> rows = {{"quit", "Quit", true},
                                 {"", "Quit", false},
                                 {"quit", "", false},
                                 {std::string("a\0b", 3), "Quit", false},
                                 {"quit", std::string("Q\0", 2), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(make_menu_item(row.id, row.label).has_value(), row.ok);
  }
  EXPECT_FALSE(make_menu({}).has_value());
  EXPECT_FALSE(make_menu({MenuSeparator{}}).has_value());
  // The labels differ, so the refusal can only come from the repeated id.
  auto twice = make_menu({*make_menu_item("a", "A"), MenuSeparator{}, *make_menu_item("a", "B")});
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error(), "two menu items have the id a");
  EXPECT_TRUE(make_menu({*make_menu_item("a", "A"), MenuSeparator{}, *make_menu_item("b", "B")}).has_value());
}

TEST(ShellImage, PremultipliedPixelsBecomeStraight) {
  // cairo's ARGB32 in native order: a half-covered red edge pixel, a clear one, an opaque one.
  const std::uint32_t px[3] = {0x80800000u, 0x00000000u, 0xff102030u};
  // Three pixels take 12 bytes and the stride is 16, so 4 bytes of padding end the row.
  std::vector<std::uint8_t> data(sizeof px + 4);  // a stride wider than the row
  std::memcpy(data.data(), px, sizeof px);
  auto image = Image::from_premultiplied_argb32(data, 3, 1, 16);
  ASSERT_TRUE(image.has_value()) << image.error();
  // The first pixel holds red 128 under alpha 128, and 128 * 255 / 128 gives the full 255. The
  // clear pixel has alpha 0, which cannot be divided by, and stays all zero.
  EXPECT_THAT(image->rgba, ElementsAre(255, 0, 0, 128, 0, 0, 0, 0, 0x10, 0x20, 0x30, 255));
  // Two rows at a stride of 16 do not fit the 16 bytes given. In the next line five pixels need 20
  // bytes, more than the stride, and after that 2 by 2 needs 16 bytes but gets 15.
  EXPECT_FALSE(Image::from_premultiplied_argb32(data, 3, 2, 16).has_value());
  EXPECT_FALSE(Image::from_premultiplied_argb32(data, 5, 1, 16).has_value());
  EXPECT_FALSE(Image::from_rgba(2, 2, std::vector<std::uint8_t>(15)).has_value());
  EXPECT_FALSE(Image::from_rgba(0, 0, {}).has_value());
}

TEST(ShellImage, ShrinkingKeepsTheColourOfEdgesOverClearPixels) {
  // Left half opaque white, right half clear black: no grey fringe once shrunk.
  Image image = solid(4, 4, {255, 255, 255, 255});
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 2; x < 4; ++x) std::memset(&image.rgba[(y * 4 + x) * 4], 0, 4);
  // Eight of the 16 pixels are opaque white and eight are clear. Colour is weighted by alpha, so
  // it stays 255, while alpha averages 127.5 and rounds to 128. An unweighted average would turn
  // the colour grey.
  const Image half = scaled(image, 1, 1);
  EXPECT_THAT(half.rgba, ElementsAre(255, 255, 255, 128));
  // Neither 3 to 7 nor 3 to 5 is a whole ratio, yet a uniform image must keep its exact values,
  // with no rounding drift in any pixel.
  const Image big = scaled(solid(3, 3, {10, 20, 30, 200}), 7, 5);
  EXPECT_EQ(big.rgba.size(), 7u * 5 * 4);
  for (std::size_t i = 0; i < big.rgba.size(); i += 4)
    EXPECT_THAT(std::vector<std::uint8_t>(big.rgba.begin() + i, big.rgba.begin() + i + 4), ElementsAre(10, 20, 30, 200));
}

struct ShellTray : ::testing::Test {
  std::shared_ptr<RecordingBackend::Shared> rec = fakes::make_recording();
  std::shared_ptr<fakes::DesktopRecord> desk = std::make_shared<fakes::DesktopRecord>();
  std::vector<std::uint8_t> icon_pixels;

  App build(std::optional<Image> icon = std::nullopt) {
    AppBuilder builder;
    builder.folders({"/data", "/log", "/tmp", ""});
    AppConfig config{"com.quorvantel.test", {}};
    WindowSpec main;
    main.label = "main";
    config.windows.push_back(main);
    // Only the pixel bytes are handed on, without width or height. With no icon the vector stays
    // empty, and default_window_icon then has nothing to return.
    if (icon) icon_pixels = icon->rgba;
    config.web.default_icon = icon_pixels;
    auto app = builder.build(std::move(config), std::make_unique<fakes::RecordingDesktop>(rec, desk));
    // ASSERT_TRUE would not compile here, because it returns without a value from a function that
    // returns an App.
    EXPECT_TRUE(app.has_value());
    return *app;
  }

  static TrayIconSpec spec(MenuEventHandler handler = {}) {
    TrayIconSpec s;
    s.id = "icon";
    s.tooltip = "Tip";
    s.menu = *make_menu({*make_menu_item("a", "A"), MenuSeparator{}, *make_menu_item("b", "B")});
    s.on_menu_event = std::move(handler);
    return s;
  }
};

TEST_F(ShellTray, IconsAreMadeOnTheMainThreadOncePerIdAndClicksReachTheHandler) {
  App app = build(solid(32, 32, {1, 2, 3, 4}));
  ASSERT_TRUE(default_window_icon(app).has_value());
  EXPECT_EQ(*default_window_icon(app), solid(32, 32, {1, 2, 3, 4}));
  // From here on the loop's thread is the main thread, and the test's own thread counts as a
  // foreign one.
  LoopThread loop(app, rec);
  EXPECT_FALSE(create_tray_icon(app, spec()).has_value());  // not the main thread
  std::vector<std::string> clicks;
  // The lambda runs on the loop thread while this thread waits, so it may use the test's locals by
  // reference.
  loop.sync([&] {
    auto made = create_tray_icon(app, spec([&](App& a, const MenuEvent& e) {
      EXPECT_TRUE(a.on_main_thread());
      clicks.push_back(e.id);
    }));
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made->id(), "icon");
    auto again = create_tray_icon(app, spec());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "a tray icon with the id icon exists");
  });
  // Unlike creation, looking an icon up by id is allowed from this thread too.
  EXPECT_FALSE(tray_by_id(app, "other").has_value());
  ASSERT_TRUE(tray_by_id(app, "icon").has_value());
  fakes::click_menu(rec, desk, "icon", "b");
  // No icon has this id, so the click must vanish without reaching the handler of the other icon.
  fakes::click_menu(rec, desk, "other", "a");
  fakes::click_menu(rec, desk, "icon", "a");
  // Clicks are handled on the loop thread, so clicks may only be read after this wait.
  loop.sync();
  EXPECT_THAT(clicks, ElementsAre("b", "a"));

  // From another thread the image is posted; on the main thread the answer comes back.
  ASSERT_TRUE(tray_by_id(app, "icon")->set_image(solid(16, 16, {0, 0, 0, 255})).has_value());
  // This runs on the loop behind the 16x16 image posted just before it, which fixes the order of
  // the two tray_image records checked below.
  loop.sync([&] { EXPECT_TRUE(tray_by_id(app, "icon")->set_image(std::nullopt).has_value()); });
  EXPECT_THAT(rec->calls(), Contains("tray icon tooltip=Tip image=none menu=[a:A][-][b:B]"));
  const auto calls = rec->calls();
  const auto first = std::find(calls.begin(), calls.end(), "tray_image icon 16x16");
  ASSERT_NE(first, calls.end());
  EXPECT_EQ(*(first + 1), "tray_image icon none");
  loop.stop();
}

TEST_F(ShellTray, AFailureOfTheSystemIsTheCallersAndLeavesNoIcon) {
  App app = build();
  EXPECT_FALSE(default_window_icon(app).has_value());
  LoopThread loop(app, rec);
  // The text set here is what the fake gives as the reason for failure, and it must reach the
  // caller unchanged.
  desk->fail_tray = "no notification area";
  loop.sync([&] {
    auto made = create_tray_icon(app, spec());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(), "no notification area");
    // The same id works at once, so the failed attempt did not leave the id taken. It also shows
    // that the fake fails only one creation.
    EXPECT_TRUE(create_tray_icon(app, spec()).has_value());
  });
  loop.stop();
}

TEST_F(ShellTray, WindowIconsAndNativeHandlesGoThroughTheBackend) {
  App app = build();
  LoopThread loop(app, rec);
  // Only the address of this variable matters, as a value the test can recognise when it comes
  // back as the handle.
  int native = 0;
  desk->native_handles["main"] = &native;
  loop.sync([&] {
    auto main = app.window("main");
    ASSERT_TRUE(main.has_value());
    EXPECT_TRUE(set_window_icon(*main, solid(48, 48, {9, 9, 9, 9})).has_value());
    auto handle = native_handle(*main);
    ASSERT_TRUE(handle.has_value());
    EXPECT_EQ(*handle, &native);
  });
  // The window itself can be looked up from this thread, but its native handle is refused.
  EXPECT_FALSE(native_handle(*app.window("main")).has_value());  // off the main thread
  EXPECT_THAT(rec->calls(), Contains("set_icon main 48x48"));
  loop.stop();
}

}  // namespace
}  // namespace quorvantel::shell
