// The static context: identity, the main window, the policy text, the grants, the icon.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_context.hpp"
#include "service_settings.hpp"

namespace quorvantel {
namespace {

// Compares the record with literal values, so a changed version, identifier or icon list must be
// changed here too.
TEST(AppContext, IdentityAndBuildSettings) {
  const auto c = build_context_record();
  EXPECT_EQ(c.identity.product_name, "Quorvantel");
  EXPECT_EQ(c.identity.version, (SemanticVersion{0, 3, 1, "", ""}));
  EXPECT_EQ(c.identity.identifier, "com.quorvantel.desktop");
  EXPECT_EQ(c.identity.authors, "Quorvantel");
  EXPECT_EQ(c.identity.package_name, "quorvantel");
  EXPECT_FALSE(c.identity.description.empty());
  EXPECT_EQ(c.build.dev_url.href(), "http://localhost:5173/");
  EXPECT_THAT(c.packaging_icons,
              ::testing::ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"));
  const auto& s = service_settings();
  // ElementsAre also checks the order: the web app's origin comes first, the API's second.
  // {{target}} and {{arch}} are expected literally, not filled in.
  EXPECT_THAT(c.updater_endpoints,
              ::testing::ElementsAre(std::string(s.webapp_origin) + "/api/updates/stable/{{target}}/{{arch}}/latest.json",
                                     std::string(s.api_origin) + "/api/updates/stable/{{target}}/{{arch}}/latest.json"));
  EXPECT_EQ(c.default_icon.size(), 4096u);
  ASSERT_NE(c.assets, nullptr);
}

// Follows Semantic Versioning: exactly three numbers, no leading zeros, no empty identifiers. A
// leading zero is fine in a pre-release identifier that has a letter, so "1.0.0-0a" passes and
// "1.0.0-01" does not.
TEST(AppContext, SemanticVersions) {
  struct Case {
    std::string_view text;
    bool ok;
  };
  const Case cases[] = {{"0.3.1", true},       {"10.20.30", true}, {"1.0.0-rc.1+b.5", true}, {"1.0.0-0a", true},
                        {"01.2.3", false},     {"1.2", false},     {"1.2.3.4", false},       {"1.2.x", false},
                        {"1.0.0-01", false},   {"1.0.0-", false},  {"1.0.0+", false},        {"", false},
                        {"1.0.0-a..b", false}, {"-1.0.0", false},  {"1.2.3 ", false}};
  for (const auto& c : cases) EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.ok) << c.text;
  // The '-' and '+' only separate the pre-release and build parts and are stored in neither.
  EXPECT_EQ(*parse_semantic_version("1.0.0-rc.1+b.5"), (SemanticVersion{1, 0, 0, "rc.1", "b.5"}));
}

// Unlike the search and preview windows below, this one is expected to start hidden.
TEST(AppContext, MainIsHiddenFramelessFixedAndCentred) {
  const auto main = build_context_record().main;
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Quorvantel");
  EXPECT_EQ(main.inner_size, (shell::LogicalSize{560, 660}));
  EXPECT_FALSE(main.min_inner_size);
  EXPECT_TRUE(main.center);
  EXPECT_FALSE(main.resizable);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.shadow);
  EXPECT_TRUE(main.transparent);
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.draw_ahead);
  EXPECT_TRUE(main.focused);
  EXPECT_FALSE(main.skip_taskbar);
  EXPECT_FALSE(main.always_on_top);
}

// The search and preview pages draw their own card: the windows bring no frame, no shadow and
// no background of their own, and open in the middle of the screen.
TEST(AppContext, SearchAndPreviewAreBareCentredSurfaces) {
  // Only what differs between the two windows is in the table; what they share is checked directly
  // in the loop.
  struct Case {
    std::string_view label;
    shell::LogicalSize size;
    bool resizable, always_on_top, skip_taskbar;
    // Empty means that no minimum size may be set, not that it goes unchecked.
    std::optional<shell::LogicalSize> min;
  };
  const Case cases[] = {
      {"stash-search", {560, 440}, false, true, true, std::nullopt},
      {"quick-preview", {720, 540}, true, false, false, shell::LogicalSize{360, 280}},
  };
  for (const auto& c : cases) {
    // Adds the label to failures, since the same checks run for both windows.
    SCOPED_TRACE(c.label);
    const auto w = window_config(c.label);
    EXPECT_EQ(w.label, c.label);
    EXPECT_EQ(w.inner_size, c.size);
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.position);
    EXPECT_FALSE(w.decorations);
    EXPECT_FALSE(w.shadow);
    EXPECT_TRUE(w.transparent);
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.resizable, c.resizable);
    EXPECT_EQ(w.always_on_top, c.always_on_top);
    EXPECT_EQ(w.skip_taskbar, c.skip_taskbar);
    EXPECT_EQ(w.min_inner_size, c.min);
  }
}

TEST(AppContext, PolicyText) {
  const auto& s = service_settings();
  // The whole text is compared, so order and spacing count. The three origins come from the
  // service settings, in the order API, web app, updates; the rest is fixed.
  EXPECT_EQ(content_security_policy(),
            "default-src 'self' ipc:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: asset:; "
            "connect-src 'self' ipc: " +
                std::string(s.api_origin) + " " + std::string(s.webapp_origin) + " " + std::string(s.updates_origin) +
                "; script-src 'self'; font-src 'self' data:");
}

TEST(AppContext, TheShellIsBuiltFromTheRecord) {
  const auto config = build_app_context();
  EXPECT_EQ(config.identifier, "com.quorvantel.desktop");
  // ASSERT stops the test here, as windows[0] below would be out of range on an empty list.
  ASSERT_EQ(config.windows.size(), 1u);
  EXPECT_EQ(config.windows[0].label, "main");
  EXPECT_EQ(config.web.policy, content_security_policy());
  // Compares addresses: the shell must use the one embedded asset set, not a copy.
  EXPECT_EQ(config.web.assets, &shell::embedded_assets());
  // The grants cover four windows though the config lists just one.
  EXPECT_EQ(config.web.permissions.windows.size(), 4u);
  EXPECT_EQ(config.web.default_icon.size(), 4096u);
}

}  // namespace
}  // namespace quorvantel
