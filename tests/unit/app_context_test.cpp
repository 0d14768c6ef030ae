/*
 * Checks the application context that create_app_context builds for the test build. It covers the
 * single main-window record, the identity, package and bundle fields, the updater facility
 * settings with their key order, and the default window icon. It also checks the
 * host-to-identifier rule and how window_address resolves app and external window URLs against the
 * frontend location. All tests share one context, built lazily the first time any of them asks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/window_address.hpp"
#include "config/app_context.hpp"

namespace config = plomira::config;

namespace {

// A function-local static builds the context once for the whole test binary. If the build fails it
// throws runtime_error with the error text, which fails whichever test asks first.
const config::AppContext& context() {
  static const config::AppContext built = [] {
    auto created = config::create_app_context();
    if (!created) throw std::runtime_error(created.error());
    return std::move(*created);
  }();
  return built;
}

}  // namespace

TEST(AppContext, HoldsTheMainWindowRecordAndNothingElse) {
  const auto& windows = context().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  // The main window differs from an empty record in exactly these keys.
  config::WindowConfig expected;
  expected.center = true;
  expected.width = 1440;
  expected.height = 900;
  expected.min_width = 1024;
  expected.min_height = 700;
  expected.title = "Plomira";
  expected.zoom_hotkeys_enabled = true;
  expected.devtools = false;
  expected.background_color = config::Color{247, 250, 248, 255};
  expected.background_throttling = config::BackgroundThrottling::disabled;
  // Whole-record equality, so any field not set above must still hold its default value.
  EXPECT_EQ(windows[0], expected);
  EXPECT_EQ(windows[0].label, "main");
  EXPECT_TRUE(windows[0].create);
  EXPECT_TRUE(windows[0].drag_drop_enabled);
  EXPECT_EQ(windows[0].url, (config::WindowUrl{config::WindowUrl::Kind::app, "index.html"}));
}

TEST(AppContext, IdentityPackageAndBuildSections) {
  const auto& c = context();
  EXPECT_EQ(c.config.identity.product_name, "Plomira");
  EXPECT_EQ(c.config.identity.version, "0.1.4");
  // The test build's origin is https://localhost:18443.
  EXPECT_EQ(c.config.identity.identifier, "localhost.planner");
  EXPECT_EQ(c.config.build.frontend_dist.href(), "https://localhost:18443/desktop");
  EXPECT_FALSE(c.config.build.dev_url);
  EXPECT_EQ(c.package.name, "Plomira");
  EXPECT_EQ(c.package.version.to_string(), "0.1.4");
  EXPECT_EQ(c.package.description, "Plomira desktop planner for macOS and Windows");
  EXPECT_EQ(c.package.crate_name, "plomira-planner");
  // Vector equality, so the order of the icon paths counts as well as their set.
  EXPECT_EQ(c.config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(c.config.bundle.copyright);
  EXPECT_FALSE(c.config.bundle.publisher);
  EXPECT_FALSE(c.config.security.asset_protocol.enabled);
  EXPECT_EQ(c.pattern, config::SecurityPattern::plain);
  // The test build embeds no assets, so even index.html is not found.
  EXPECT_TRUE(c.assets.empty());
  EXPECT_FALSE(c.assets.find("index.html"));
}

TEST(AppContext, FacilitySettingsHoldOnlyTheUpdater) {
  const auto& plugins = context().config.plugins;
  // Comparing with a one-element vector fails on any other facility entry, not just on a missing
  // updater.
  EXPECT_EQ(plugins.names(), std::vector<std::string>{"updater"});
  EXPECT_EQ(plugins.find("dialog"), nullptr);
  const auto* updater = plugins.find("updater");
  ASSERT_NE(updater, nullptr);
  // Key order is part of the value.
  std::vector<std::string> keys;
  for (const auto& [key, value] : updater->items()) keys.push_back(key);
  // items() yields keys in their stored order, so this fails if the updater entry's keys are
  // reordered, not only if one is missing.
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  EXPECT_EQ(
      (*updater)["endpoints"],
      nlohmann::ordered_json::array({"https://localhost:18443/downloads/updates/latest.json"}));
  // Only the length of the pubkey text is checked (152 characters); its content is not compared.
  EXPECT_EQ((*updater)["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ((*updater)["windows"], nlohmann::ordered_json({{"installMode", "passive"}}));
}

TEST(AppContext, DefaultWindowIconIsThirtyTwoSquareRgba) {
  const auto icon = context().default_window_icon;
  // 4096 = 32 × 32 pixels × 4 bytes of RGBA.
  ASSERT_EQ(icon.size(), 4096u);
  // The project's icon: opaque inside, transparent in its rounded corner.
  EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 255);
  EXPECT_EQ(icon[3], 0);
}

TEST(AppContext, IdentifierReversesTheHostLabels) {
  // Host labels are reversed and ".planner" is appended: "app.plomira.example" gives example,
  // plomira, app, then "example.plomira.app.planner".
  EXPECT_EQ(config::identifier_for_host("plomira.example"), "example.plomira.planner");
  EXPECT_EQ(config::identifier_for_host("app.plomira.example"), "example.plomira.app.planner");
  EXPECT_EQ(config::identifier_for_host("localhost"), "localhost.planner");
}

TEST(WindowAddress, ResolvesAgainstTheFrontendLocation) {
  const auto& build = context().config.build;
  using Kind = config::WindowUrl::Kind;
  struct Case {
    config::WindowUrl url;
    const char* expected;
  };
  // "index.html" maps to the frontend location itself. Other app paths resolve relative to it: "x"
  // replaces the last segment "desktop", "/a/b" replaces the whole path, and "a/../b" loses its
  // dot segments. External URLs pass through unchanged.
  const Case cases[] = {
      {{Kind::app, "index.html"}, "https://localhost:18443/desktop"},
      {{Kind::app, "x"}, "https://localhost:18443/x"},
      {{Kind::app, "/a/b"}, "https://localhost:18443/a/b"},
      {{Kind::app, "a/../b"}, "https://localhost:18443/b"},
      {{Kind::external, "https://elsewhere.example/p"}, "https://elsewhere.example/p"},
  };
  // The URL text is streamed on failure so the message names the case.
  for (const auto& c : cases)
    EXPECT_EQ(plomira::app::window_address(c.url, build), c.expected) << c.url.value;
}
