#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "support/https_test_server.hpp"
#include "support/scoped_env.hpp"
#include "update/http_client.hpp"
#include "update/update_feed.hpp"

namespace plomira::update {
namespace {

using nlohmann::json;
using testing::HttpsTestServer;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

base::Version version(std::string_view text) { return base::parse_semver(text).value(); }

json manifest(std::string_view version_text) {
  return {{"version", version_text},
          {"notes", "Nieuw"},
          {"pub_date", "2026-12-01T10:00:00Z"},
          {"url", "https://dl.example/Plomira-" + std::string(version_text) + ".tar.gz"},
          {"signature", "c2ln"}};
}

json serve(const json& body) { return {{"status", 200}, {"body", body.dump()}}; }

class UpdateFeedTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new HttpsTestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    server_->set_routes(json::object());
    server_->clear_requests();
  }

  // A checker as the program prepares it, pointed at `paths` on the test server.
  UpdateChecker checker(std::initializer_list<std::string> urls,
                        std::string_view current = "0.1.4") const {
    UpdateChecker c;
    for (const auto& url : urls) c.endpoints.push_back(base::Url::parse(url).value());
    c.current_version = version(current);
    c.transport.extra_trust_pem = read_file(testing::test_pki("ca.pem"));
    c.pubkey = "cHVia2V5";
    c.bundle_path = "/opt/Plomira.app";
    return c;
  }
  std::string url(std::string_view path) const { return server_->url(path); }
  std::vector<std::string> paths_asked() const {
    std::vector<std::string> paths;
    for (const auto& request : server_->requests()) paths.push_back(request["path"]);
    return paths;
  }

  testing::NoProxyEnvironment clean_env_;
  static HttpsTestServer* server_;
};
HttpsTestServer* UpdateFeedTest::server_ = nullptr;

TEST_F(UpdateFeedTest, NewerReleaseComesBackWithEverythingTheInstallNeeds) {
  server_->set_routes({{"/latest.json", serve(manifest("0.1.4+1"))}});
  auto c = checker({url("/latest.json")});
  c.headers = {{"X-Channel", "stable"}};
  auto result = check_update_feed(c);
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_TRUE(result->has_value());
  const AvailableRelease& release = **result;
  EXPECT_EQ(release.version, "0.1.4+1");
  EXPECT_EQ(release.download_url.href(), "https://dl.example/Plomira-0.1.4+1.tar.gz");
  EXPECT_EQ(release.signature, "c2ln");
  EXPECT_EQ(release.notes, "Nieuw");
  EXPECT_EQ(release.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release.headers, c.headers);
  EXPECT_EQ(release.pubkey, "cHVia2V5");
  EXPECT_EQ(release.bundle_path, "/opt/Plomira.app");
  EXPECT_EQ(release.transport.extra_trust_pem, c.transport.extra_trust_pem);
  // The request itself: the product token, JSON asked for, the extra header.
  EXPECT_EQ(server_->request_header(0, "user-agent"), kUpdaterProductToken);
  EXPECT_EQ(server_->request_header(0, "accept"), "application/json");
  EXPECT_EQ(server_->request_header(0, "x-channel"), "stable");
}

// The installation whose identifier puts it in bucket 40 of release 0.1.5 (worked out apart, with
// Python's hashlib).
TEST_F(UpdateFeedTest, ARolloutReachesTheInstallationsBelowItsShareOnly) {
  struct Case {
    json rollout;  // null: absent
    std::string_view version;
    bool offered;
    bool id_needed;
  };
  for (const auto& [rollout, version, offered, id_needed] : {
           Case{41, "0.1.5", true, true},
           Case{40, "0.1.5", false, true},
           Case{40, "v0.1.5", false, true},  // drawn with the version as printed, "0.1.5"
           Case{1, "0.1.5", false, true},
           Case{0, "0.1.5", false, false},  // halted: nobody, whoever asks
           Case{100, "0.1.5", true, false},
           Case{nullptr, "0.1.5", true, false},
       }) {
    SCOPED_TRACE(rollout.dump() + " " + std::string(version));
    json body = manifest(version);
    if (!rollout.is_null()) body["rollout"] = rollout;
    server_->set_routes({{"/latest.json", serve(body)}});
    int asked = 0;
    auto c = checker({url("/latest.json")});
    c.installation_id = [&] {
      ++asked;
      return std::string("8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f");
    };
    auto result = check_update_feed(c);
    ASSERT_TRUE(result) << result.error().text;
    EXPECT_EQ(result->has_value(), offered);
    if (offered) {
      EXPECT_EQ((*result)->rollout, rollout.is_null() ? 100u : rollout.get<unsigned>());
    }
    EXPECT_EQ(asked, id_needed ? 1 : 0);
  }
  // Without an identifier (the maker's check) the release is reported with its share.
  json halted = manifest("0.1.5");
  halted["rollout"] = 0;
  server_->set_routes({{"/latest.json", serve(halted)}});
  auto reported = check_update_feed(checker({url("/latest.json")}));
  ASSERT_TRUE(reported && reported->has_value());
  EXPECT_EQ((*reported)->rollout, 0u);
  // A share that is no whole percentage fails the check like any invalid manifest.
  json typo = manifest("0.1.5");
  typo["rollout"] = "50%";
  server_->set_routes({{"/latest.json", serve(typo)}});
  auto refused = check_update_feed(checker({url("/latest.json")}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, UpdateError::Kind::invalid_manifest);
}

TEST_F(UpdateFeedTest, EqualOrLowerVersionIsNothing) {
  for (std::string_view offered : {"0.1.4", "0.1.3", "v0.1.4", "0.1.4-rc.1"}) {
    server_->set_routes({{"/latest.json", serve(manifest(offered))}});
    auto result = check_update_feed(checker({url("/latest.json")}));
    ASSERT_TRUE(result) << offered << ": " << result.error().text;
    EXPECT_FALSE(result->has_value()) << offered;
  }
}

TEST_F(UpdateFeedTest, ConfiguredAcceptHeaderIsSentAsConfigured) {
  server_->set_routes({{"/latest.json", serve(manifest("0.1.4"))}});
  auto c = checker({url("/latest.json")});
  c.headers = {{"ACCEPT", "application/vnd.plomira+json"}};
  ASSERT_TRUE(check_update_feed(c));
  EXPECT_EQ(server_->request_header(0, "accept"), "application/vnd.plomira+json");
}

TEST_F(UpdateFeedTest, NoContentEndsWithNothingWithoutAskingFurther) {
  server_->set_routes({{"/a", {{"status", 204}}}, {"/b", serve(manifest("9.0.0"))}});
  auto result = check_update_feed(checker({url("/a"), url("/b")}));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(paths_asked(), std::vector<std::string>{"/a"});
}

TEST_F(UpdateFeedTest, NoContentDropsAnEarlierRememberedError) {
  server_->set_routes({{"/bad", serve({{"version", "1.0"}})}, {"/none", {{"status", 204}}}});
  auto result = check_update_feed(checker({url("/bad"), url("/none")}));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_FALSE(result->has_value());
}

TEST_F(UpdateFeedTest, EmptyOrNonJsonBodyEndsTheCheckAtOnce) {
  for (std::string_view body : {"", "<html>not json</html>", "{\"version\":"}) {
    server_->clear_requests();
    server_->set_routes(
        {{"/a", {{"status", 200}, {"body", body}}}, {"/b", serve(manifest("9.0.0"))}});
    auto result = check_update_feed(checker({url("/a"), url("/b")}));
    ASSERT_FALSE(result) << '"' << body << '"';
    EXPECT_EQ(result.error().kind, UpdateError::Kind::network);
    EXPECT_EQ(paths_asked(), std::vector<std::string>{"/a"});
  }
}

// An endless or huge answer ends the check with an error instead of filling the memory, however
// it is framed; a manifest padded to exactly the limit is still read.
TEST_F(UpdateFeedTest, AnswerAboveTheSizeLimitEndsTheCheck) {
  const auto file = std::filesystem::path(PLOMIRA_TEST_BINARY_DIR) / "feed-too-large.json";
  std::string padded = manifest("9.0.0").dump();
  padded.resize(kMaxFeedBodySize, ' ');
  std::ofstream(file, std::ios::binary) << padded;
  server_->set_routes({{"/exact", {{"status", 200}, {"body_file", file.string()}}}});
  auto at_limit = check_update_feed(checker({url("/exact")}));
  ASSERT_TRUE(at_limit) << at_limit.error().text;
  EXPECT_TRUE(at_limit->has_value());

  std::ofstream(file, std::ios::binary | std::ios::app) << ' ';
  for (const json& framing : {json::object(), json{{"chunked", true}, {"chunk_size", 1 << 20}},
                              json{{"no_content_length", true}}}) {
    SCOPED_TRACE(framing.dump());
    server_->clear_requests();
    json response = framing;
    response["status"] = 200;
    response["body_file"] = file.string();
    server_->set_routes({{"/a", response}, {"/b", serve(manifest("9.0.0"))}});
    auto result = check_update_feed(checker({url("/a"), url("/b")}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::network);
    EXPECT_EQ(result.error().text,
              "The update feed's answer is larger than the limit of 16777216 bytes");
    EXPECT_EQ(paths_asked(), std::vector<std::string>{"/a"});
  }
  std::filesystem::remove(file);
}

// One number out of range anywhere in the body is an unreadable answer, not the end of the program.
TEST_F(UpdateFeedTest, NumberOutOfRangeIsAnUnreadableAnswer) {
  json body = manifest("9.0.0");
  std::string text = body.dump();
  text.insert(1, "\"ignored\":1e400,");
  server_->set_routes({{"/a", {{"status", 200}, {"body", text}}}});
  std::optional<UpdateResult<std::optional<AvailableRelease>>> result;
  ASSERT_NO_THROW(result = check_update_feed(checker({url("/a")})));
  ASSERT_FALSE(*result);
  EXPECT_EQ(result->error().kind, UpdateError::Kind::network);
  EXPECT_NE(result->error().text.find("out_of_range"), std::string::npos) << result->error().text;
}

TEST_F(UpdateFeedTest, FailingStatusGoesOnToTheNextAddress) {
  server_->set_routes({{"/a", {{"status", 500}}}, {"/b", serve(manifest("0.2.0"))}});
  auto result = check_update_feed(checker({url("/a"), url("/b")}));
  ASSERT_TRUE(result) << result.error().text;
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->version, "0.2.0");
  EXPECT_EQ(paths_asked(), (std::vector<std::string>{"/a", "/b"}));
}

TEST_F(UpdateFeedTest, FirstFitManifestWinsAndLaterAddressesAreNotAsked) {
  server_->set_routes({{"/bad", serve({{"version", "0.2.0"}, {"url", "relative.tar.gz"}})},
                       {"/good", serve(manifest("0.3.0"))},
                       {"/later", serve(manifest("0.4.0"))}});
  auto result = check_update_feed(checker({url("/bad"), url("/good"), url("/later")}));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ((*result)->version, "0.3.0");
  EXPECT_EQ(paths_asked(), (std::vector<std::string>{"/bad", "/good"}));
}

TEST_F(UpdateFeedTest, RefusedConnectionThenNotFoundFailsWithTheConnectionError) {
  server_->set_routes({{"/b", {{"status", 404}}}});
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(testing::refused_port()) + "/latest.json";
  auto result = check_update_feed(checker({refused, url("/b")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::network);
  EXPECT_NE(result.error().text.find(refused), std::string::npos) << result.error().text;
  EXPECT_EQ(paths_asked(), std::vector<std::string>{"/b"});
}

TEST_F(UpdateFeedTest, UnfitManifestThenNotFoundFailsWithTheManifestError) {
  server_->set_routes(
      {{"/a", serve({{"version", "0.2.0"}, {"url", "https://a/x"}})}, {"/b", {{"status", 404}}}});
  auto result = check_update_feed(checker({url("/a"), url("/b")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::invalid_manifest);
  EXPECT_EQ(result.error().text, "the `signature` field was not set on the updater response");
}

TEST_F(UpdateFeedTest, NoManifestAnywhereFailsWithTheFixedText) {
  server_->set_routes({{"/a", {{"status", 404}}}, {"/b", {{"status", 302}}}});
  auto result = check_update_feed(checker({url("/a"), url("/b")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "Could not fetch a valid release JSON from the remote");
}

TEST_F(UpdateFeedTest, MapWithoutThisPlatformFailsEvenWhenNothingIsNewer) {
  server_->set_routes(
      {{"/a", serve({{"version", "0.1.4"},
                     {"platforms",
                      {{"darwin-x86_64", {{"url", "https://a/mac"}, {"signature", "s"}}}}}})}});
  auto result = check_update_feed(checker({url("/a")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::platform);
  EXPECT_EQ(result.error().text,
            "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were "
            "found in the response `platforms` object");
}

TEST_F(UpdateFeedTest, MapShapeUsesThisPlatformsEntry) {
  server_->set_routes(
      {{"/a", serve({{"version", "0.2.0"},
                     {"url", "https://a/top"},
                     {"signature", "top"},
                     {"platforms",
                      {{"linux-x86_64", {{"url", "https://a/linux"}, {"signature", "lin"}}},
                       {"darwin-x86_64", {{"url", "https://a/mac"}, {"signature", "mac"}}}}}})}});
  auto result = check_update_feed(checker({url("/a")}));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ((*result)->download_url.href(), "https://a/linux");
  EXPECT_EQ((*result)->signature, "lin");
}

// The package's copy takes its own key's entry or nothing: a bundle archive never comes its way,
// and a feed without a package for it offers nothing (no error either, so nothing is shown).
TEST_F(UpdateFeedTest, PackageCopyTakesOnlyThePackageEntry) {
  const json entry_app = {{"url", "https://a/app.tar.gz"}, {"signature", "app"}};
  const json entry_plain = {{"url", "https://a/plain.tar.gz"}, {"signature", "plain"}};
  const json entry_deb = {{"url", "https://a/planner.deb"}, {"signature", "deb"}};
  struct Case {
    std::string name;
    json body;
    std::optional<std::string> offered_url;  // nothing: nothing is offered
  } cases[] = {
      {"all three keys",
       {{"version", "0.2.0"},
        {"platforms",
         {{"linux-x86_64-app", entry_app},
          {"linux-x86_64", entry_plain},
          {"linux-x86_64-deb", entry_deb}}}},
       "https://a/planner.deb"},
      {"archives only",
       {{"version", "0.2.0"},
        {"platforms", {{"linux-x86_64-app", entry_app}, {"linux-x86_64", entry_plain}}}},
       std::nullopt},
      {"flat shape", manifest("0.2.0"), std::nullopt},
      {"another processor's package",
       {{"version", "0.2.0"}, {"platforms", {{"linux-aarch64-deb", entry_deb}}}},
       std::nullopt},
      {"nothing newer",
       {{"version", "0.1.4"}, {"platforms", {{"linux-x86_64-deb", entry_deb}}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    server_->set_routes({{"/a", serve(c.body)}});
    auto package_copy = checker({url("/a")});
    package_copy.bundle_type = "deb";
    auto result = check_update_feed(package_copy);
    ASSERT_TRUE(result) << c.name << ": " << result.error().text;
    ASSERT_EQ(result->has_value(), c.offered_url.has_value()) << c.name;
    if (!c.offered_url) continue;
    EXPECT_EQ((*result)->download_url.href(), *c.offered_url) << c.name;
    EXPECT_EQ((*result)->signature, "deb") << c.name;
    EXPECT_EQ((*result)->bundle_type, "deb") << c.name;
  }
  // A bundle copy of the same feed keeps its archive.
  server_->set_routes({{"/a", serve(cases[0].body)}});
  auto result = check_update_feed(checker({url("/a")}));
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ((*result)->download_url.href(), "https://a/app.tar.gz");
  EXPECT_EQ((*result)->bundle_type, "app");
}

TEST_F(UpdateFeedTest, PlaceholdersAreFilledInPathAndQuery) {
  server_->set_routes({{"*", serve(manifest("0.1.4"))}});
  const std::string endpoint =
      url("/{{target}}/{{arch}}/{{bundle_type}}/latest.json?v={{current_version}}&os={{target}}");
  ASSERT_TRUE(check_update_feed(checker({endpoint})));
  ASSERT_TRUE(check_update_feed(checker({endpoint}, "1.0.0+5")));
  auto seen = server_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["path"], "/linux/x86_64/app/latest.json");
  EXPECT_EQ(seen[0]["query"], "v=0.1.4&os=linux");
  EXPECT_EQ(seen[1]["query"], "v=1.0.0%2B5&os=linux");
}

TEST_F(UpdateFeedTest, UntrustedCertificateFailsTheCheck) {
  HttpsTestServer untrusted({.cert = testing::test_pki("untrusted-server.pem")});
  untrusted.set_routes({{"*", serve(manifest("9.0.0"))}});
  auto result = check_update_feed(checker({untrusted.url("/latest.json")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::network);
  EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(UpdateFeedTest, RedirectToPlainHttpFailsTheCheck) {
  HttpsTestServer plain({.mode = HttpsTestServer::Mode::plain_http});
  plain.set_routes({{"*", serve(manifest("9.0.0"))}});
  server_->set_routes({{"/latest.json", {{"redirect", plain.url("/latest.json")}}},
                       {"/moved", {{"status", 308}, {"redirect", url("/latest2.json")}}},
                       {"/latest2.json", serve(manifest("0.2.0"))}});
  auto result = check_update_feed(checker({url("/latest.json")}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::network);
  EXPECT_TRUE(plain.requests().empty());

  auto followed = check_update_feed(checker({url("/moved")}));
  ASSERT_TRUE(followed) << followed.error().text;
  EXPECT_EQ((*followed)->version, "0.2.0");
}

TEST_F(UpdateFeedTest, HttpsProxyFromTheEnvironmentIsUsed) {
  HttpsTestServer proxy({.mode = HttpsTestServer::Mode::proxy});
  server_->set_routes({{"/latest.json", serve(manifest("0.2.0"))}});
  testing::ScopedEnv env("HTTPS_PROXY", proxy.url(""));
  auto result = check_update_feed(checker({url("/latest.json")}));
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ((*result)->version, "0.2.0");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0]["method"], "CONNECT");
}

TEST(FeedRequestText, ReplacesPlaceholdersInOrder) {
  UpdateChecker c;
  c.current_version = base::parse_semver("1.0.0-rc.1+b.5").value();
  struct Case {
    std::string_view endpoint, text;
  };
  for (auto [endpoint, text] : {
           Case{"https://f.example/latest.json", "https://f.example/latest.json"},
           Case{"https://f.example/{{target}}-{{arch}}/{{current_version}}",
                "https://f.example/linux-x86_64/1.0.0-rc.1%2Bb.5"},
           Case{
               "https://f.example/u?b={{bundle_type}}&v={{current_version}}&v2={{current_version}}",
               "https://f.example/u?b=app&v=1.0.0-rc.1%2Bb.5&v2=1.0.0-rc.1%2Bb.5"},
           Case{"https://f.example/%7B%7Barch%7D%7D", "https://f.example/x86_64"},
           Case{"https://f.example/{{unknown}}", "https://f.example/%7B%7Bunknown%7D%7D"},
       }) {
    EXPECT_EQ(feed_request_text(base::Url::parse(endpoint).value(), c), text) << endpoint;
  }
}

TEST(UpdateFeed, InvalidHeaderEndsTheCheckBeforeAnyRequest) {
  UpdateChecker c;
  c.endpoints.push_back(base::Url::parse("https://127.0.0.1:9/").value());
  c.headers = {{"X-Bad", "a\nb"}};
  auto result = check_update_feed(c);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().text.find("X-Bad"), std::string::npos);
}

}  // namespace
}  // namespace plomira::update
