/*
 * Tests download_update_with_limit against one HTTPS test server that is shared by the whole
 * suite; each test programs the archive's route anew. The fixture signs a 200,000-byte archive
 * with the test key and trusts the test CA. It records in Seen each progress call, with the piece
 * length and the announced size, and counts the finish calls. The recorded order lets tests check
 * that the finish comes once, after the last piece. The tests cover failing statuses, length
 * announcement, request headers, redirect and size limits, signature and trust failures, and a
 * dropped connection that leaves nothing on disk.
 */
#include "update/download.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "minisign_fixture.hpp"
#include "support/https_test_server.hpp"
#include "support/scoped_env.hpp"
#include "update/http_client.hpp"
#include "update/minisign.hpp"

namespace plomira::update {
namespace {

using nlohmann::json;
using test::minisign_signature;
using test::SignMode;
using testing::HttpsTestServer;

// The announced size reported when the response gives no usable length.
constexpr auto kUnknown = std::nullopt;

// The bytes are the same on every run, so the archive and its signature are reproducible for any
// size the caller asks for.
std::vector<std::uint8_t> archive_bytes(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 8));
  return data;
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// What the callbacks saw, in order.
struct Seen {
  // One entry per progress call: the piece length and the size announced for the whole body.
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> progress;
  int downloaded = 0;
  bool progress_after_downloaded = false;

  // Sums every piece length; for a complete download the sum equals the archive size.
  std::size_t bytes() const {
    std::size_t total = 0;
    for (const auto& [length, announced] : progress) total += length;
    return total;
  }
};

class DownloadTest : public ::testing::Test {
 protected:
  // One server for the suite (it takes a while to start); each test programs its routes anew.
  static void SetUpTestSuite() { shared_server = new HttpsTestServer(); }
  static void TearDownTestSuite() {
    delete shared_server;
    shared_server = nullptr;
  }

  // The signature covers data as it is at this point. A test that replaces data must sign it
  // again, as AnnouncedLengthFollowsTheHeaderRule does.
  void SetUp() override {
    release.download_url = url("/archive.tar.gz");
    release.signature = test::base64_of(minisign_signature(data, SignMode::prehashed));
    release.pubkey = test::public_key_text("minisign");
    release.transport.extra_trust_pem = test::read_text_file(testing::test_pki("ca.pem"));
  }

  // Serves `response` at the archive's path, with the archive as body unless it names another.
  void serve(json response) {
    // A test that gives its own body keeps it; otherwise the current data is sent base64-encoded.
    if (!response.contains("body") && !response.contains("body_base64")) {
      response["body_base64"] = test::base64_of(as_text(data));
    }
    server.set_routes({{"/archive.tar.gz", response}});
  }

  // A progress call that comes after a finish is flagged rather than failing at once, so a test
  // can assert on it. The limit defaults to kMaxDownloadSize.
  UpdateResult<std::vector<std::uint8_t>> download(std::uint64_t limit = kMaxDownloadSize) {
    return download_update_with_limit(
        release, limit,
        [&](std::size_t length, std::optional<std::uint64_t> announced) {
          if (seen.downloaded) seen.progress_after_downloaded = true;
          seen.progress.emplace_back(length, announced);
        },
        [&] { ++seen.downloaded; });
  }

  base::Url url(std::string_view path) const { return *base::Url::parse(server.url(path)); }

  // The value of header `name` in the latest request the server received.
  std::string last_request_header(std::string_view name) const {
    // Needs at least one recorded request, because it reads the one at index size() - 1.
    return server.request_header(server.requests().size() - 1, name);
  }

  // Created in SetUpTestSuite before any fixture is built, so each fixture's server reference
  // binds to a live instance.
  static inline HttpsTestServer* shared_server = nullptr;
  testing::NoProxyEnvironment clean_env;
  HttpsTestServer& server = *shared_server;
  std::vector<std::uint8_t> data = archive_bytes(200'000);
  AvailableRelease release;
  Seen seen;
};

TEST_F(DownloadTest, ReturnsTheVerifiedArchiveAndReportsEveryPiece) {
  serve({{"status", 200}});
  auto archive = download();
  ASSERT_TRUE(archive) << archive.error().text;
  EXPECT_EQ(*archive, data);
  EXPECT_EQ(seen.downloaded, 1);
  EXPECT_FALSE(seen.progress_after_downloaded);
  // Every byte is reported exactly once, in pieces of non-zero length, and each piece carries the
  // Content-Length the server sent.
  EXPECT_EQ(seen.bytes(), data.size());
  for (const auto& [length, announced] : seen.progress) {
    EXPECT_GT(length, 0u);
    EXPECT_EQ(announced, data.size());
  }
  EXPECT_EQ(last_request_header("accept"), "application/octet-stream");
  EXPECT_EQ(last_request_header("user-agent"), kUpdaterProductToken);
  // The server helper gives <absent> for a header that was not sent, so no compressed encoding was
  // asked for.
  EXPECT_EQ(last_request_header("accept-encoding"), "<absent>");
}

TEST_F(DownloadTest, FailingStatusNeitherReadsTheBodyNorCallsBack) {
  struct Case {
    int status;
    std::string text;
  };
  for (const auto& [status, text] :
       {Case{404, "Download request failed with status: `404 Not Found`"},
        Case{503, "Download request failed with status: `503 Service Unavailable`"},
        Case{304, "Download request failed with status: `304 Not Modified`"}}) {
    // seen is reset so that each status starts from no calls.
    seen = {};
    // The reason phrase sent here is ignored: the expected texts carry the standard phrase for
    // each code.
    serve({{"status", status}, {"reason", "Whatever The Server Says"}});
    const auto archive = download();
    ASSERT_FALSE(archive) << status;
    EXPECT_EQ(archive.error().kind, UpdateError::Kind::network);
    EXPECT_EQ(archive.error().text, text);
    EXPECT_TRUE(seen.progress.empty()) << status;
    EXPECT_EQ(seen.downloaded, 0) << status;
  }
}

// An empty body gives no progress call, but the finish still comes once; verifying the empty
// archive then fails.
TEST_F(DownloadTest, EmptyBodyFinishesOnceThenFailsVerification) {
  serve({{"status", 200}, {"body", ""}});
  const auto archive = download();
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().text, kSignatureVerificationFailed);
  EXPECT_TRUE(seen.progress.empty());
  EXPECT_EQ(seen.downloaded, 1);
}

TEST_F(DownloadTest, ChunkedBodyHasAnUnknownLength) {
  // Chunked framing sends no Content-Length, so every piece is announced as unknown, and the body
  // arrives in more than one piece.
  serve({{"status", 200}, {"chunked", true}, {"chunk_size", 7000}});
  auto archive = download();
  ASSERT_TRUE(archive) << archive.error().text;
  EXPECT_EQ(*archive, data);
  EXPECT_GT(seen.progress.size(), 1u);
  for (const auto& [length, announced] : seen.progress) EXPECT_EQ(announced, kUnknown);
}

TEST_F(DownloadTest, AnnouncedLengthFollowsTheHeaderRule) {
  // A 12-byte archive makes the Content-Length values below match its size. It is signed again, in
  // legacy mode, because SetUp signed the old data.
  data = archive_bytes(12);
  release.signature = test::base64_of(minisign_signature(data, SignMode::legacy));
  struct Case {
    std::string header;
    std::optional<std::uint64_t> announced;
  };
  // +12 is read as 12, while 12a gives no announced size. Both downloads still succeed.
  for (const auto& [header, announced] : {Case{"+12", 12}, Case{"12a", kUnknown}}) {
    seen = {};
    serve({{"status", 200}, {"headers", {{"Content-Length", header}}}});
    auto archive = download();
    ASSERT_TRUE(archive) << header << ": " << archive.error().text;
    EXPECT_EQ(*archive, data);
    ASSERT_FALSE(seen.progress.empty());
    for (const auto& [length, seen_announced] : seen.progress) {
      EXPECT_EQ(seen_announced, announced) << header;
    }
  }
}

TEST_F(DownloadTest, ConfiguredAcceptHeaderIsSentAsConfigured) {
  // The upper-case name checks that the header name is matched without regard to case. The
  // configured value must replace the default accept, so exactly one accept is sent.
  release.headers = {{"ACCEPT", "application/x-plomira-archive"}, {"X-Channel", "beta"}};
  serve({{"status", 200}});
  ASSERT_TRUE(download());
  const auto request = server.requests().back();
  int accepts = 0;
  for (const auto& header : request["headers"]) {
    if (header_name_equals(header[0].get<std::string>(), "accept")) ++accepts;
  }
  EXPECT_EQ(accepts, 1);
  EXPECT_EQ(last_request_header("accept"), "application/x-plomira-archive");
  EXPECT_EQ(last_request_header("x-channel"), "beta");
}

TEST_F(DownloadTest, FollowsTenRedirectsButNotEleven) {
  // With ten hops the archive is reached after ten redirects. With eleven, the download must fail
  // with a network error that mentions redirects, before the finish call.
  for (int hops : {10, 11}) {
    seen = {};
    json routes;
    // Each /hop i redirects to /hop i+1, and the last hop serves the archive.
    for (int i = 0; i < hops; ++i) {
      routes["/hop" + std::to_string(i)] = {
          {"redirect", server.url("/hop" + std::to_string(i + 1))}};
    }
    routes["/hop" + std::to_string(hops)] = {{"body_base64", test::base64_of(as_text(data))}};
    server.set_routes(routes);
    release.download_url = url("/hop0");
    const auto archive = download();
    if (hops == 10) {
      EXPECT_TRUE(archive) << archive.error().text;
    } else {
      ASSERT_FALSE(archive);
      EXPECT_EQ(archive.error().kind, UpdateError::Kind::network);
      EXPECT_NE(archive.error().text.find("redirect"), std::string::npos) << archive.error().text;
      EXPECT_EQ(seen.downloaded, 0);
    }
  }
}

// The download neither spools nor caches: after a failure mid-body the temporary directory, the
// working directory and the home directory are as empty as before.
TEST_F(DownloadTest, DroppedConnectionFailsAndLeavesNothingOnDisk) {
  // TMPDIR, HOME and the working directory point at fresh empty directories during the download.
  // The working directory is restored before any assertion can return early.
  testing::TempDir tmp, home, cwd;
  testing::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  testing::ScopedEnv home_env("HOME", home.path().string());
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());

  // The server closes the connection after 50,000 of the 200,000 bytes.
  serve({{"status", 200}, {"drop_after", 50'000}});
  const auto archive = download();
  std::filesystem::current_path(previous);

  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().kind, UpdateError::Kind::network);
  EXPECT_EQ(seen.downloaded, 0);
  EXPECT_LE(seen.bytes(), 50'000u);
  for (const auto* dir : {&tmp, &home, &cwd}) {
    EXPECT_TRUE(std::filesystem::is_empty(dir->path())) << dir->path();
  }
}

TEST_F(DownloadTest, RefusesAnArchiveAboveTheLimit) {
  const std::string text = "The update archive is larger than the limit of 100000 bytes";
  // Announced: refused before any of the body is read.
  serve({{"status", 200}});
  auto archive = download(100'000);
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().text, text);
  EXPECT_TRUE(seen.progress.empty());
  EXPECT_EQ(seen.downloaded, 0);

  // Not announced: refused as soon as the body grows past the limit.
  for (const json& framing :
       {json{{"chunked", true}, {"chunk_size", 10'000}}, json{{"no_content_length", true}}}) {
    seen = {};
    json response = framing;
    response["status"] = 200;
    serve(response);
    archive = download(100'000);
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error().text, text);
    EXPECT_LE(seen.bytes(), 100'000u);
    EXPECT_EQ(seen.downloaded, 0);
  }

  // Exactly at the limit is fine.
  seen = {};
  serve({{"status", 200}});
  // A limit equal to the archive size passes, so only sizes above the limit are refused.
  EXPECT_TRUE(download(data.size()));
}

TEST_F(DownloadTest, RefusesAnArchiveSignedByAnotherKey) {
  release.signature = test::base64_of(minisign_signature(data, SignMode::prehashed, "other"));
  serve({{"status", 200}});
  const auto archive = download();
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().kind, UpdateError::Kind::signature);
  EXPECT_EQ(archive.error().text, kSignatureFromDifferentKey);
  // Verification runs after the whole body is in, so the finish is called once before the key
  // mismatch is found.
  EXPECT_EQ(seen.downloaded, 1);
}

TEST_F(DownloadTest, TheTrustStoreIsChecked) {
  // Without the test CA the server's certificate is not trusted, and the failure comes before any
  // of the body is read.
  release.transport.extra_trust_pem.clear();
  serve({{"status", 200}});
  const auto archive = download();
  ASSERT_FALSE(archive);
  EXPECT_EQ(archive.error().kind, UpdateError::Kind::network);
  EXPECT_TRUE(seen.progress.empty());
}

}  // namespace
}  // namespace plomira::update
