// The administrator's installer's own code, as root: what it verifies before it touches the
// installed bundle, and that a refusal leaves the bundle byte for byte and nothing beside it.
#include "update/privileged_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>

#include "install_fixture.hpp"
#include "minisign_fixture.hpp"
#include "update/installer_protocol.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

using namespace testing;

// Group id that SetUp gives every entry of the installed bundle. A successful install must carry
// it over, and the first test checks for it as " 0:4321 " in each snapshot description.
constexpr gid_t bundle_group = 4321;

// The minisign fixture takes std::uint8_t, so the archive is copied into that type; reading
// std::byte storage through an std::uint8_t pointer is permitted byte access.
std::vector<std::uint8_t> as_uint8(const std::vector<std::byte>& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return {data, data + bytes.size()};
}

// Signs the whole archive in prehashed mode with the named fixture key and base64-encodes the
// result, the form install() passes on. Signing with "other" while install() trusts "minisign", or
// the reverse, produces the wrong-key refusals.
std::string signature_of(const std::vector<std::byte>& archive, std::string_view key = "minisign") {
  return test::base64_of(
      test::minisign_signature(as_uint8(archive), test::SignMode::prehashed, key));
}

// A root-owned 0.1.4 bundle (group 4321) with its installer in a folder only root may write, and
// releases of it packed with GNU tar.
class PrivilegedInstallTest : public ::testing::Test {
 protected:
  // Order matters here. The files are written first, then chown -R gives every entry to root and
  // the bundle group, and only then is the bundle's time set back. After that, a later change to
  // the time can only come from the install.
  void SetUp() override {
    // The chown calls and the installer's ownership checks need an effective user id of 0, so the
    // fixture stops without it.
    ASSERT_EQ(::geteuid(), 0u) << "the administrator's installer runs as root";
    folder_ = scratch_ / "Applications";
    bundle_ = folder_ / "Plomira.app";
    write_file(bundle_ / "Contents/Info.plist", info_plist("plomira-planner", "0.1.4"));
    write_file(bundle_ / "Contents/MacOS/plomira-planner", "old version");
    write_file(installer(), "old installer");
    fs::permissions(installer(), fs::perms(0755));
    ASSERT_EQ(run({"chown", "-R", "0:" + std::to_string(bundle_group), bundle_.string()}), 0);
    // The old date lets the first test compare the bundle folder's time with the clock read before
    // the run.
    ASSERT_EQ(run({"touch", "-d", "2000-01-01", bundle_.string()}), 0);
    release_ = release("0.1.5");
  }

  // This path is how install_as_administrator learns where the bundle lies; the symbolic-link test
  // reaches the bundle through it.
  fs::path installer() const { return bundle_ / "Contents/MacOS" / kInstallerFileName; }

  // A release stating `version`, with a read-only folder whose contents must still get in.
  std::vector<std::byte> release(const std::string& version, const std::string& name = "R.app") {
    // Each version gets its own source folder and archive name, so one test can pack several
    // releases. The default top folder "R.app" differs from "Plomira.app", and the first test
    // shows the contents still land in the installed bundle.
    const auto source = scratch_ / ("release-" + version) / name;
    write_file(source / "Contents/Info.plist", info_plist("plomira-planner", version));
    write_file(source / "Contents/MacOS/plomira-planner", "version " + version);
    fs::permissions(source / "Contents/MacOS/plomira-planner", fs::perms(0755));
    write_file(source / "Contents/MacOS/plomira-installer", "installer " + version);
    fs::permissions(source / "Contents/MacOS/plomira-installer", fs::perms(0755));
    write_file(source / "Contents/Sealed/inside", "sealed");
    fs::permissions(source / "Contents/Sealed", fs::perms(0555));
    // A relative link, so a test can check that it arrives as a link with the same text rather
    // than as a copy of its target.
    fs::create_symlink("MacOS/plomira-planner", source / "Contents/launcher");
    return tar_gz_of(source, scratch_ / ("release-" + version + ".tar.gz"));
  }

  // A 0.1.5 release with this Info.plist text and these executables in Contents/MacOS.
  std::vector<std::byte> crafted(const std::string& name, const std::string& plist,
                                 const std::vector<std::string>& executables) {
    // Unlike release(), a crafted archive has no Sealed folder and no link, and its version is
    // whatever the given plist text states. Each executable's content names that executable, so a
    // wrong file in its place would show.
    const auto source = scratch_ / ("crafted-" + name) / "C.app";
    write_file(source / "Contents/Info.plist", plist);
    fs::create_directories(source / "Contents/MacOS");
    for (const auto& executable : executables) {
      write_file(source / "Contents/MacOS" / executable, executable + " 0.1.5");
      fs::permissions(source / "Contents/MacOS" / executable, fs::perms(0755));
    }
    return tar_gz_of(source, scratch_ / ("crafted-" + name + ".tar.gz"));
  }

  UpdateResult<void> install(std::vector<std::byte> archive, std::string signature,
                             const std::string& offered, std::string_view key_name = "minisign") {
    // The key name picks a fixture key pair; a name different from the one signature_of used makes
    // verification meet a different key.
    const std::string key = test::public_key_text(key_name);
    return install_as_administrator(
        {.signature = std::move(signature), .archive = std::move(archive)},
        {.installer = installer(), .public_key = key, .offered_version = offered});
  }

  ScratchDir scratch_;
  fs::path folder_, bundle_;
  std::vector<std::byte> release_;
};

TEST_F(PrivilegedInstallTest, PutsTheVerifiedReleaseInPlaceWithTheInstalledOwnerAndGroup) {
  const auto started = std::time(nullptr);

  auto installed = install(release_, signature_of(release_), "0.1.5");

  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "version 0.1.5");
  EXPECT_EQ(read_file(installer()), "installer 0.1.5");
  EXPECT_EQ(read_file(bundle_ / "Contents/Sealed/inside"), "sealed");
  EXPECT_EQ(fs::read_symlink(bundle_ / "Contents/launcher"), "MacOS/plomira-planner");
  // Every entry must end with owner 0 and the installed group, the link and the read-only Sealed
  // folder included, whatever owner the unpacked archive gave it.
  for (const auto& [path, description] : snapshot(bundle_))
    EXPECT_NE(description.find(" 0:4321 "), std::string::npos) << path << ": " << description;
  struct stat info {};
  ASSERT_EQ(::lstat(bundle_.c_str(), &info), 0);
  // SetUp set this time back, so a value not older than the start shows the install changed the
  // bundle folder.
  EXPECT_GE(info.st_mtim.tv_sec, started);
  // Only the bundle remains: the run's working folder is gone after a success.
  EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"Plomira.app"});
}

// A signed release packed from a tree everyone could write (a maker's loose umask): the installed
// bundle, which every user runs, and its installer, which root runs, are writable by root alone.
TEST_F(PrivilegedInstallTest, NoInstalledEntryIsWritableByGroupOrOthers) {
  const auto source = scratch_ / "loose/L.app";
  write_file(source / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5"));
  write_file(source / "Contents/MacOS/plomira-planner", "version 0.1.5");
  write_file(source / "Contents/MacOS/plomira-installer", "installer 0.1.5");
  write_file(source / "Contents/Resources/data", "data");
  write_file(source / "Contents/Sealed/inside", "sealed");
  fs::create_symlink("MacOS/plomira-planner", source / "Contents/launcher");
  ASSERT_EQ(run({"chmod", "-R", "a+rwX", source.string()}), 0);  // folders 0777, files 0666
  fs::permissions(source / "Contents/MacOS/plomira-planner", fs::perms(0777));
  fs::permissions(source / "Contents/MacOS/plomira-installer", fs::perms(0777));
  fs::permissions(source / "Contents/Sealed", fs::perms(0555));
  const auto loose = tar_gz_of(source, scratch_ / "loose.tar.gz");
  // No umask to lean on: the installer's own rule must hold whatever the unpacker wrote.
  const ScopedUmask no_mask(0);

  auto installed = install(loose, signature_of(loose), "0.1.5");

  ASSERT_TRUE(installed) << installed.error().text;
  // The rule the run must keep: group and other write bits are cleared and nothing else changes.
  // So 0777 executables become 0755, 0666 files become 0644, and the 0555 folder keeps its mode
  // without gaining owner write.
  const std::pair<const char*, mode_t> expected[] = {
      {"", 0755},
      {"Contents", 0755},
      {"Contents/MacOS", 0755},
      {"Contents/MacOS/plomira-planner", 0755},
      {"Contents/MacOS/plomira-installer", 0755},
      {"Contents/Info.plist", 0644},
      {"Contents/Resources/data", 0644},
      {"Contents/Sealed", 0555},
      {"Contents/Sealed/inside", 0644},
  };
  for (const auto& [path, mode] : expected) {
    struct stat info {};
    ASSERT_EQ(::lstat((bundle_ / path).c_str(), &info), 0) << path;
    // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so a stray
    // special bit also fails the test.
    EXPECT_EQ(info.st_mode & 07777, mode) << path << ": " << std::oct << (info.st_mode & 07777);
  }
  EXPECT_EQ(fs::read_symlink(bundle_ / "Contents/launcher"), "MacOS/plomira-planner");
}

// Every refusal: the bundle is byte for byte as it was, and nothing is left beside it.
TEST_F(PrivilegedInstallTest, RefusesWhatItCannotVerifyAndChangesNothing) {
  auto truncated = release_;
  // Half the bytes. Sent with the original's signature, this copy fails verification. Signed as it
  // stands, it passes verification and must then fail as an archive.
  truncated.resize(truncated.size() / 2);
  const auto older = release("0.1.3");
  const auto same = release("0.1.4");
  const auto newer = release("0.1.6");
  const auto unversioned_source = scratch_ / "unversioned/U.app";
  write_file(unversioned_source / "Contents/Info.plist", info_plist("plomira-planner", ""));
  write_file(unversioned_source / "Contents/MacOS/plomira-planner", "unversioned");
  fs::permissions(unversioned_source / "Contents/MacOS/plomira-planner", fs::perms(0755));
  write_file(unversioned_source / "Contents/MacOS/plomira-installer", "installer");
  fs::permissions(unversioned_source / "Contents/MacOS/plomira-installer", fs::perms(0755));
  const auto unversioned = tar_gz_of(unversioned_source, scratch_ / "unversioned.tar.gz");
  // Signed with the key, newer, and yet not this program, or this program unable to start or to
  // update again once in place.
  const std::vector<std::string> both = {"plomira-planner", "plomira-installer"};
  const auto other_program =
      crafted("other", info_plist("plomira-planner", "0.1.5", "org.example.other"), both);
  const auto no_identifier = crafted("anonymous", info_plist("plomira-planner", "0.1.5", ""), both);
  const auto no_installer =
      crafted("no-installer", info_plist("plomira-planner", "0.1.5"), {"plomira-planner"});
  const auto renamed =
      crafted("renamed", info_plist("renamed", "0.1.5"), {"renamed", "plomira-installer"});
  const auto missing_executable =
      crafted("missing", info_plist("plomira-planner", "0.1.5"), {"plomira-installer"});
  struct Case {
    const char* name;
    std::vector<std::byte> archive;
    std::string signature;
    std::string offered;
    std::string key = "minisign";
    UpdateError::Kind kind;
    std::string text;
  };
  // All cases run in order against the same bundle. key is the key the installer trusts, and an
  // empty text accepts any error message.
  const Case cases[] = {
      {"signed by another key", release_, signature_of(release_, "other"), "0.1.5", "minisign",
       UpdateError::Kind::signature, "different key"},
      {"the installer trusts another key", release_, signature_of(release_), "0.1.5", "other",
       UpdateError::Kind::signature, "different key"},
      {"truncated after signing", truncated, signature_of(release_), "0.1.5", "minisign",
       UpdateError::Kind::signature, "verification failed"},
      {"truncated and signed so", truncated, signature_of(truncated), "0.1.5", "minisign",
       UpdateError::Kind::archive, ""},
      {"an older signed release", older, signature_of(older), "0.1.3", "minisign",
       UpdateError::Kind::archive, "not newer than the installed 0.1.4"},
      {"the installed version again", same, signature_of(same), "0.1.4", "minisign",
       UpdateError::Kind::archive, "not newer than the installed 0.1.4"},
      {"an older release offered as newer", older, signature_of(older), "0.1.5", "minisign",
       UpdateError::Kind::archive, "states version 0.1.3, the feed offered 0.1.5"},
      {"a newer release than offered", newer, signature_of(newer), "0.1.5", "minisign",
       UpdateError::Kind::archive, "states version 0.1.6, the feed offered 0.1.5"},
      {"a release stating no version", unversioned, signature_of(unversioned), "0.1.5", "minisign",
       UpdateError::Kind::archive, "states no version"},
      {"an offered version that is none", release_, signature_of(release_), "latest", "minisign",
       UpdateError::Kind::config, "is no version"},
      {"another program's release", other_program, signature_of(other_program), "0.1.5", "minisign",
       UpdateError::Kind::archive,
       "is another program: \"org.example.other\", not \"localhost.planner\""},
      {"a release stating no identifier", no_identifier, signature_of(no_identifier), "0.1.5",
       "minisign", UpdateError::Kind::archive, "is another program"},
      {"a release without the installer", no_installer, signature_of(no_installer), "0.1.5",
       "minisign", UpdateError::Kind::archive,
       "has no executable file Contents/MacOS/plomira-installer"},
      {"a release started by another name", renamed, signature_of(renamed), "0.1.5", "minisign",
       UpdateError::Kind::archive, "starts by \"renamed\", not \"plomira-planner\""},
      {"a release without the executable it names", missing_executable,
       signature_of(missing_executable), "0.1.5", "minisign", UpdateError::Kind::archive,
       "has no executable file Contents/MacOS/plomira-planner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken for each case, so a case that changed the bundle fails on its own and the change is
    // not blamed on a later case.
    const auto before = snapshot(bundle_);

    auto installed = install(c.archive, c.signature, c.offered, c.key);

    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().kind, c.kind);
    EXPECT_NE(installed.error().text.find(c.text), std::string::npos) << installed.error().text;
    EXPECT_EQ(snapshot(bundle_), before);
    EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"Plomira.app"});
  }
}

// Root acts only on a bundle nobody else can change: its installer, its Info.plist and every
// folder above them must be root's alone.
TEST_F(PrivilegedInstallTest, RefusesABundleOthersCouldChange) {
  const auto signature = signature_of(release_);
  // Each case damages the bundle in one way with prepare and restores it with undo, so every case
  // meets SetUp's bundle with only its own damage.
  const struct {
    const char* name;
    std::function<void()> prepare, undo;
    std::string text;
  } cases[] = {
      {"a folder above it is writable by others",
       [&] { fs::permissions(folder_, fs::perms(0777)); },
       [&] { fs::permissions(folder_, fs::perms(0755)); }, "may be written by others"},
      {"the bundle belongs to a user", [&] { ASSERT_EQ(::chown(bundle_.c_str(), 65534, 0), 0); },
       [&] { ASSERT_EQ(::chown(bundle_.c_str(), 0, bundle_group), 0); }, "belongs to user 65534"},
      {"the Info.plist is writable by its group",
       [&] { fs::permissions(bundle_ / "Contents/Info.plist", fs::perms(0664)); },
       [&] { fs::permissions(bundle_ / "Contents/Info.plist", fs::perms(0644)); },
       "may be written by others"},
      {"the installed Info.plist states no identifier",
       [&] {
         write_file(bundle_ / "Contents/Info.plist", info_plist("plomira-planner", "0.1.4", ""));
       },
       [&] { write_file(bundle_ / "Contents/Info.plist", info_plist("plomira-planner", "0.1.4")); },
       "states no identifier"},
      {"the installed Info.plist states no version",
       [&] { write_file(bundle_ / "Contents/Info.plist", info_plist("plomira-planner", "")); },
       [&] { write_file(bundle_ / "Contents/Info.plist", info_plist("plomira-planner", "0.1.4")); },
       "states no version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Taken after prepare, so it records the damaged bundle that the refused run must leave alone.
    const auto before = snapshot(bundle_);

    auto installed = install(release_, signature, "0.1.5");

    ASSERT_FALSE(installed);
    // Each of these is reported as a config error rather than as a signature or archive error.
    EXPECT_EQ(installed.error().kind, UpdateError::Kind::config);
    EXPECT_NE(installed.error().text.find(c.text), std::string::npos) << installed.error().text;
    EXPECT_EQ(snapshot(bundle_), before);
    EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"Plomira.app"});
    // Restores the bundle before the next case; a case that fails an ASSERT above returns before
    // reaching this line.
    c.undo();
  }
}

// The owner-and-mode pass changes links themselves, never what they name: a release may hold a
// link to any file of the machine.
TEST_F(PrivilegedInstallTest, ALinkToAFileOutsideLeavesThatFileAsItWas) {
  const auto outside = scratch_ / "secret";
  write_file(outside, "root's alone");
  // Owner 0:0 and mode 0600 differ from the bundle's 0:4321 and 0755 or 0644, so a chown or chmod
  // that followed the link would show on this file.
  ASSERT_EQ(::chown(outside.c_str(), 0, 0), 0);
  fs::permissions(outside, fs::perms(0600));
  const auto source = scratch_ / "linking/L.app";
  write_file(source / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5"));
  for (const char* name : {"plomira-planner", "plomira-installer"}) {
    write_file(source / "Contents/MacOS" / name, "0.1.5");
    fs::permissions(source / "Contents/MacOS" / name, fs::perms(0755));
  }
  fs::create_symlink(outside, source / "Contents/outside");
  const auto linking = tar_gz_of(source, scratch_ / "linking.tar.gz");

  auto installed = install(linking, signature_of(linking), "0.1.5");

  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_EQ(fs::read_symlink(bundle_ / "Contents/outside"), outside);
  struct stat info {};
  // stat on the target's own path reads the file itself, whose mode, owner and group must still be
  // the ones set above.
  ASSERT_EQ(::stat(outside.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << std::oct << (info.st_mode & 07777);
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(info.st_gid, 0u);
}

// A stop asked for while root unpacks (a signal, in the installer) ends the run: the folder beside
// the bundle goes, the bundle is as it was.
TEST_F(PrivilegedInstallTest, AStopWhileUnpackingRemovesRootsFolder) {
  const auto before = snapshot(bundle_);
  // Counts calls to stop_requested; returning true on the third call makes the stop land during
  // the run rather than before it.
  int asked = 0;
  bool folder_seen = false;
  const std::string key = test::public_key_text("minisign");

  auto installed =
      install_as_administrator({.signature = signature_of(release_), .archive = release_},
                               {.installer = installer(),
                                .public_key = key,
                                .offered_version = "0.1.5",
                                .stop_requested = [&] {
                                  // Records whether any call came while the parent folder held two
                                  // entries, the bundle and the run's working folder.
                                  folder_seen = folder_seen || entries_of(folder_).size() == 2;
                                  return ++asked == 3;
                                }});

  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, UpdateError::Kind::cancelled);
  EXPECT_TRUE(folder_seen) << "asked while the folder lay beside the bundle";
  EXPECT_EQ(snapshot(bundle_), before);
  EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"Plomira.app"});
}

TEST_F(PrivilegedInstallTest, APathThroughASymbolicLinkIsRefused) {
  // A second path to the same Applications folder. The installer path below goes through it, and
  // the run must refuse before writing anything, so the old executable stays.
  fs::create_directory_symlink(folder_, scratch_ / "Linked");
  const std::string key = test::public_key_text("minisign");
  auto installed = install_as_administrator(
      {.signature = signature_of(release_), .archive = release_},
      {.installer = scratch_ / "Linked/Plomira.app/Contents/MacOS/plomira-installer",
       .public_key = key,
       .offered_version = "0.1.5"});
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().text.find("is a symbolic link"), std::string::npos);
  EXPECT_EQ(read_file(bundle_ / "Contents/MacOS/plomira-planner"), "old version");
}

// A killed installer leaves its root-owned folder beside the bundle; the next one clears it, and
// leaves what is not its own (a user's folder of the same form, a running installer's).
TEST_F(PrivilegedInstallTest, ClearsTheLeftoversOfAKilledRun) {
  // Named like a working folder and root-owned, since the test runs as root. Its Contents is
  // read-only, so clearing it has to get through a folder without write permission.
  const auto leftover = folder_ / ".plomira_updated_appAbC123";
  write_file(leftover / "Plomira.app/Contents/MacOS/plomira-planner", "half");
  fs::permissions(leftover / "Plomira.app/Contents", fs::perms(0555));
  const auto users = folder_ / ".plomira_updated_appUSER00";
  fs::create_directory(users);
  // Same name form but owned by user 65534, not root, so it must survive the clearing.
  ASSERT_EQ(::chown(users.c_str(), 65534, 65534), 0);
  // Made by TempDir::create in the bundle's folder and held in running for the whole install; the
  // run must leave it in place.
  auto running = TempDir::create(TempPlace{folder_, true}, "plomira_updated_app");
  ASSERT_TRUE(running);

  auto installed = install(release_, signature_of(release_), "0.1.5");

  ASSERT_TRUE(installed) << installed.error().text;
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::is_directory(users));
  EXPECT_TRUE(fs::is_directory(running->path()));
}

}  // namespace
}  // namespace plomira::update
