#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "update/updater_settings.hpp"

namespace plomira::update {
namespace {

using json = nlohmann::json;

constexpr std::string_view kInsecureText =
    "The configured updater endpoint must use a secure protocol like `https`.";

TEST(UpdaterSettings, ReadsTheBuiltInShape) {
  auto settings = read_updater_settings(json::parse(R"({
    "endpoints": ["https://Plomira.example/downloads/updates/latest.json?v={{current_version}}"],
    "pubkey": "cHVia2V5",
    "windows": {"installMode": "passive"}
  })"));
  ASSERT_TRUE(settings) << settings.error().text;
  ASSERT_EQ(settings->endpoints.size(), 1u);
  EXPECT_EQ(settings->endpoints[0].href(),
            "https://plomira.example/downloads/updates/latest.json?v={{current_version}}");
  EXPECT_EQ(settings->pubkey, "cHVia2V5");
  EXPECT_TRUE(settings->headers.empty());
  EXPECT_EQ(settings->windows_install_mode, WindowsInstallMode::passive);
  EXPECT_FALSE(settings->dangerous_insecure_transport_protocol);
  EXPECT_TRUE(settings->transport.verify_certificates);
  EXPECT_TRUE(settings->transport.verify_host_names);
}

TEST(UpdaterSettings, EndpointsMustBeHttpsUnlessInsecureTransportIsAllowed) {
  const json plain = {{"endpoints", {"https://a.example/f.json", "http://b.example/f.json"}},
                      {"pubkey", "k"}};
  auto refused = read_updater_settings(plain);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, kInsecureText);
  EXPECT_EQ(refused.error().kind, UpdateError::Kind::config);

  for (auto key : {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}) {
    json allowed = plain;
    allowed[key] = true;
    auto settings = read_updater_settings(allowed);
    ASSERT_TRUE(settings) << key << ": " << settings.error().text;
    EXPECT_TRUE(settings->dangerous_insecure_transport_protocol);
    EXPECT_EQ(settings->endpoints[1].href(), "http://b.example/f.json");
  }
}

TEST(UpdaterSettings, ReadsCheckSwitchesInBothSpellings) {
  for (auto [certs, hosts] :
       {std::pair{"dangerousAcceptInvalidCerts", "dangerousAcceptInvalidHostnames"},
        std::pair{"dangerous-accept-invalid-certs", "dangerous-accept-invalid-hostnames"}}) {
    auto only_certs = read_updater_settings({{"pubkey", "k"}, {certs, true}});
    ASSERT_TRUE(only_certs);
    EXPECT_FALSE(only_certs->transport.verify_certificates) << certs;
    EXPECT_TRUE(only_certs->transport.verify_host_names) << certs;
    auto only_hosts = read_updater_settings({{"pubkey", "k"}, {hosts, true}});
    ASSERT_TRUE(only_hosts);
    EXPECT_TRUE(only_hosts->transport.verify_certificates) << hosts;
    EXPECT_FALSE(only_hosts->transport.verify_host_names) << hosts;
  }
}

TEST(UpdaterSettings, ReadsHeadersAndInstallMode) {
  auto settings = read_updater_settings({{"pubkey", "k"},
                                         {"headers", {{"X-Channel", "beta"}}},
                                         {"windows", {{"installMode", "quiet"}}}});
  ASSERT_TRUE(settings) << settings.error().text;
  EXPECT_EQ(settings->headers, (HttpHeaders{{"X-Channel", "beta"}}));
  EXPECT_EQ(settings->windows_install_mode, WindowsInstallMode::quiet);
}

TEST(UpdaterSettings, RefusesMisshapenValues) {
  for (const auto& bad : {
           json::array(),
           json{{"endpoints", {"https://a.example"}}},                 // no pubkey
           json{{"pubkey", 5}},                                        // wrong type
           json{{"pubkey", "k"}, {"endpoints", "https://a.example"}},  // not a list
           json{{"pubkey", "k"}, {"endpoints", {"not a url"}}},        // not a URL
           json{{"pubkey", "k"}, {"endpoints", {"https://"}}},         // empty host
           json{{"pubkey", "k"}, {"windows", {{"installMode", "loud"}}}},
           json{{"pubkey", "k"}, {"headers", {{"a", 1}}}},
           json{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", "yes"}},
           json{{"pubkey", "k"},
                {"dangerousAcceptInvalidCerts", true},
                {"dangerous-accept-invalid-certs", true}},
       }) {
    auto settings = read_updater_settings(bad);
    EXPECT_FALSE(settings) << bad.dump();
    if (!settings) {
      EXPECT_EQ(settings.error().kind, UpdateError::Kind::config);
    }
  }
}

}  // namespace
}  // namespace plomira::update
