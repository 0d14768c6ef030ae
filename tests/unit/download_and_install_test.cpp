/*
 * Tests the whole update path end to end. The fixture packs a new bundle into a tar.gz release and
 * serves it from an HTTPS test server that is trusted through the test CA. It points the release
 * at an installed bundle that holds the old executable. Each test signs the archive, then calls
 * download_and_install, which runs download_and_install_update with tmp_ as the temporary
 * directory and a runner that refuses administrator rights. The tests then check whether the
 * bundle was replaced or left as it was, and whether tmp_ was left empty.
 */
#include "update/download_and_install.hpp"

#include <gtest/gtest.h>

#include "install_fixture.hpp"
#include "minisign_fixture.hpp"
#include "support/https_test_server.hpp"
#include "support/scoped_env.hpp"

namespace plomira::update {
namespace {

using namespace update::testing;

// Every request for administrator rights is refused. A test that reaches this runner therefore
// fails with the refusal instead of prompting.
class NoAdministrator final : public ports::PrivilegedRunner {
 public:
  std::expected<void, ports::PrivilegedFailure> run_as_administrator(
      const ports::PrivilegedCommand&) override {
    return std::unexpected(
        ports::PrivilegedFailure{ports::PrivilegedFailure::Reason::refused, "not expected"});
  }
};

// A signed release made with GNU tar, served over HTTPS with the test CA, and an installed bundle
// for it to replace.
class DownloadAndInstallTest : public ::testing::Test {
 protected:
  // The packed bundle states version 0.1.5, the same as release_.version, so the version check
  // passes unless a test changes the offered version. The served body is exactly archive_, the
  // bytes the tests sign.
  void SetUp() override {
    const auto source = scratch_ / "release/Plomira.app";
    write_file(source / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5"));
    write_file(source / "Contents/MacOS/plomira-planner", "new version");
    // The executable bit is set before packing, so the program keeps it after it is unpacked.
    fs::permissions(source / "Contents/MacOS/plomira-planner", fs::perms(0755));
    const auto bytes = tar_gz_of(source, scratch_ / "release.tar.gz");
    // archive_ keeps the packed bytes as unsigned bytes, the form the signing helper takes.
    archive_.assign(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                    reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
    bundle_ = scratch_ / "Applications/Plomira.app";
    // The installed bundle holds only the old executable, so reading that file shows which version
    // is in place.
    write_file(bundle_ / "Contents/MacOS/plomira-planner", "old version");
    fs::create_directory(tmp_);

    release_.version = "0.1.5";
    release_.download_url = *base::Url::parse(server_.url("/release.tar.gz"));
    release_.pubkey = test::public_key_text("minisign");
    // Trusting the test CA is what lets the HTTPS fetch from server_ succeed.
    release_.transport.extra_trust_pem = test::read_text_file(plomira::testing::test_pki("ca.pem"));
    release_.bundle_path = bundle_;
    const std::string body(archive_.begin(), archive_.end());
    server_.set_routes(
        {{"/release.tar.gz", {{"status", 200}, {"body_base64", test::base64_of(body)}}}});
  }

  UpdateResult<void> download_and_install(const std::string& signature) {
    release_.signature = test::base64_of(signature);
    // Scopes the temporary directory to tmp_ for this call, so the tests can check that nothing
    // was left there.
    ScopedTmpdir tmpdir(tmp_);
    NoAdministrator administrator;
    return download_and_install_update(
        release_, administrator, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  }

  // Members are built in declaration order. tmp_ is declared after scratch_ because its
  // initializer reads scratch_.
  plomira::testing::NoProxyEnvironment clean_env_;
  plomira::testing::HttpsTestServer server_;
  ScratchDir scratch_;
  fs::path bundle_, tmp_ = scratch_ / "tmp";
  std::vector<std::uint8_t> archive_;
  AvailableRelease release_;
};

TEST_F(DownloadAndInstallTest, VerifiedReleaseReplacesTheBundle) {
  auto installed =
      download_and_install(test::minisign_signature(archive_, test::SignMode::prehashed));
  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "new version");
  // An empty tmp_ shows that the work files were removed after the install succeeded.
  EXPECT_TRUE(entries_of(tmp_).empty());
}

TEST_F(DownloadAndInstallTest, ReleaseSignedByAnotherKeyIsNeverUnpacked) {
  const auto before = snapshot(bundle_);
  auto installed =
      download_and_install(test::minisign_signature(archive_, test::SignMode::prehashed, "other"));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UpdateError::Kind::signature);
  // An unchanged snapshot shows the bundle was never touched, because the signature check failed
  // before anything was unpacked.
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_TRUE(entries_of(tmp_).empty());
}

// The manifest is not signed: a signed older release offered as a newer version is refused before
// anything is moved.
TEST_F(DownloadAndInstallTest, SignedReleaseOfAnotherVersionThanOfferedIsRefused) {
  const auto before = snapshot(bundle_);
  // The signature is valid, but the archive still states 0.1.5, so offering it as 0.1.6 must fail
  // the version comparison.
  release_.version = "0.1.6";
  auto installed =
      download_and_install(test::minisign_signature(archive_, test::SignMode::prehashed));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text,
            "the update's bundle states version 0.1.5, the feed offered 0.1.6");
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_TRUE(entries_of(tmp_).empty());
}

// The Debian package's copy is never swapped, even in a folder this user may write: what it
// downloaded goes to the bundle's installer (refused here), and the bundle stays as it was.
TEST_F(DownloadAndInstallTest, PackageCopyGoesToTheInstallerAndIsNeverSwapped) {
  write_file(bundle_ / "Contents/MacOS/plomira-installer", "installer");
  const auto before = snapshot(bundle_);
  // Marking the bundle as a Debian package copy sends the install to plomira-installer, which
  // needs the refusing runner.
  release_.bundle_type = "deb";
  auto installed =
      download_and_install(test::minisign_signature(archive_, test::SignMode::prehashed));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, "Failed to move the new app into place");
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_TRUE(entries_of(tmp_).empty());
  // Only the original bundle is in its parent folder, so no staged copy or backup was left beside
  // it.
  EXPECT_EQ(entries_of(bundle_.parent_path()), std::vector<std::string>{"Plomira.app"});
}

}  // namespace
}  // namespace plomira::update
