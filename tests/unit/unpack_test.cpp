/*
 * Drives unpack_archive end to end. The archives come either from real trees packed with the
 * system tar and gzip through run and tar_gz_of, or from CraftedArchive, built entry by entry to
 * hold what tar would not write. Each test unpacks into a scratch directory and inspects the
 * outcome with lstat, read_file, entries_of or snapshot. Together the tests pin down which modes,
 * times and links survive, how each entry loses its first path component, which hostile or odd
 * entries are skipped while unpacking still succeeds, and which damaged inputs fail with an
 * archive-kind error carrying the reader's text.
 */
#include "update/unpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cctype>
#include <clocale>

#include "install_fixture.hpp"

namespace plomira::update {
namespace {

using namespace testing;

// Uses lstat so that a symbolic link is examined itself. A failed call is reported through EXPECT,
// because ASSERT cannot return from a function that returns a value, and the zeroed struct comes
// back.
struct stat lstat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class UnpackTest : public ::testing::Test {
 protected:
  // The extraction directory starts at 0700, so a test that sees another mode afterwards knows the
  // unpacking set it.
  fs::path extraction_dir() {
    const auto dir = scratch_ / "extracted";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms(0700));
    return dir;
  }
  ScratchDir scratch_;
};

TEST_F(UnpackTest, GnuTarReleaseKeepsModesTimesAndLinksButDropsSpecialBits) {
  const auto bundle = scratch_ / "Release Name.app";
  write_file(bundle / "Contents/MacOS/plomira-planner", "#!/bin/sh\n");
  write_file(bundle / "Contents/Resources/data.bin", std::string(100'000, 'x'));
  write_file(bundle / "Contents/setuid-tool", "tool");
  fs::create_directories(bundle / "Contents/shared");
  // A relative link whose target comes later in the archive.
  fs::create_symlink("z-target/file", bundle / "Contents/a-link");
  write_file(bundle / "Contents/z-target/file", "target");
  ASSERT_EQ(::chmod((bundle / "Contents/MacOS/plomira-planner").c_str(), 0750), 0);
  // Setuid and setgid are set on top of 0755; after unpacking, only 0755 must be left.
  ASSERT_EQ(::chmod((bundle / "Contents/setuid-tool").c_str(), 06755), 0);
  // The sticky bit goes too, and under umask 022 the directory's 0777 becomes 0777 & ~022 = 0755.
  ASSERT_EQ(::chmod((bundle / "Contents/shared").c_str(), 01777), 0);
  // The bundle's top entry carries this mode, and the mode is expected on the extraction directory
  // itself.
  ASSERT_EQ(::chmod(bundle.c_str(), 0751), 0);
  ASSERT_EQ(run({"touch", "-d", "2001-02-03 04:05:06",
                 (bundle / "Contents/Resources/data.bin").string()}),
            0);
  ASSERT_EQ(
      run({"touch", "-h", "-d", "2002-03-04 05:06:07", (bundle / "Contents/a-link").string()}), 0);
  // Paths below are checked without the bundle's own folder name, which is the first component
  // that unpacking drops.
  const auto archive = tar_gz_of(bundle, scratch_ / "release.tar.gz");

  const auto target = extraction_dir();
  // The modes checked below are masked by this umask, which is in force during unpacking.
  const ScopedUmask umask(022);
  ASSERT_TRUE(unpack_archive(archive, target)) << "unpack";

  EXPECT_EQ(read_file(target / "Contents/MacOS/plomira-planner"), "#!/bin/sh\n");
  EXPECT_EQ(read_file(target / "Contents/Resources/data.bin"), std::string(100'000, 'x'));
  EXPECT_EQ(lstat_of(target / "Contents/MacOS/plomira-planner").st_mode & 07777, 0750u);
  EXPECT_EQ(lstat_of(target / "Contents/setuid-tool").st_mode & 07777, 0755u);
  EXPECT_EQ(lstat_of(target / "Contents/shared").st_mode & 07777, 0755u);
  // The bundle's own entry gives the extraction directory its mode.
  EXPECT_EQ(lstat_of(target).st_mode & 07777, 0751u);
  const auto data = lstat_of(bundle / "Contents/Resources/data.bin");
  const auto unpacked = lstat_of(target / "Contents/Resources/data.bin");
  // Only whole seconds are compared.
  EXPECT_EQ(unpacked.st_mtim.tv_sec, data.st_mtim.tv_sec);
  const auto link = lstat_of(target / "Contents/a-link");
  ASSERT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(fs::read_symlink(target / "Contents/a-link"), "z-target/file");
  // The link keeps its own time, set with touch -h, rather than its target's.
  EXPECT_EQ(link.st_mtim.tv_sec, lstat_of(bundle / "Contents/a-link").st_mtim.tv_sec);
  // Reading through the link reaches the file, although the link came before its target in the
  // archive.
  EXPECT_EQ(read_file(target / "Contents/a-link"), "target");
}

// A release packed from a tree everyone could write gives no more than the umask lets: the
// unpacking user's bundle is not left for the group or others to rewrite.
TEST_F(UnpackTest, ModesLoseWhatTheUmaskMasks) {
  const auto bundle = scratch_ / "Loose.app";
  write_file(bundle / "Contents/MacOS/plomira-planner", "#!/bin/sh\n");
  write_file(bundle / "Contents/Resources/data", "data");
  // Every entry becomes group- and world-writable, which is the case the umask must cut back.
  ASSERT_EQ(run({"chmod", "-R", "a+rwX", bundle.string()}), 0);  // folders 0777, files 0666
  ASSERT_EQ(::chmod((bundle / "Contents/MacOS/plomira-planner").c_str(), 0777), 0);
  const auto archive = tar_gz_of(bundle, scratch_ / "loose.tar.gz");
  // For mask 027, folders expect 0777 & ~027 = 0750 and files expect 0666 & ~027 = 0640. Mask 0
  // leaves everything writable by all.
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    // Each mask gets its own directory. to_string prints the mask in decimal, so 022 names the
    // folder "extracted-18".
    const auto target = scratch_ / ("extracted-" + std::to_string(mask));
    fs::create_directory(target);
    {
      // The umask is restored when this block ends, before the modes are read.
      const ScopedUmask umask(mask);
      ASSERT_TRUE(unpack_archive(archive, target)) << "unpack";
    }
    EXPECT_EQ(lstat_of(target).st_mode & 07777, 0777u & ~mask);
    EXPECT_EQ(lstat_of(target / "Contents/MacOS").st_mode & 07777, 0777u & ~mask);
    EXPECT_EQ(lstat_of(target / "Contents/MacOS/plomira-planner").st_mode & 07777, 0777u & ~mask);
    EXPECT_EQ(lstat_of(target / "Contents/Resources/data").st_mode & 07777, 0666u & ~mask);
  }
}

// Each archive tries to put "planted" somewhere outside the extraction directory; none may.
struct HostileCase {
  const char* name;
  // Builds the hostile archive from the path of the folder outside the extraction directory. The
  // captureless lambdas below convert to this pointer.
  std::vector<std::byte> (*archive)(const fs::path& outside);
};

const HostileCase hostile_cases[] = {
    {"dot_dot_components",
     [](const fs::path&) {
       // After "top" is dropped, these entries still climb one and two levels above the extraction
       // directory.
       return CraftedArchive()
           .directory("top/")
           .file("top/../../planted", "x")
           .file("top/a/../../../planted", "x")
           .bytes();
     }},
    {"absolute_path",
     [](const fs::path& outside) {
       return CraftedArchive().file(outside.string() + "/planted", "x").bytes();
     }},
    {"write_through_absolute_link",
     [](const fs::path& outside) {
       // Writing into top/link would follow the absolute link straight into outside.
       return CraftedArchive()
           .symlink("top/link", outside.string())
           .file("top/link/planted", "x")
           .bytes();
     }},
    {"write_through_relative_link_climbing_out",
     [](const fs::path&) {
       return CraftedArchive()
           .symlink("top/link", "../outside")
           .file("top/link/planted", "x")
           .bytes();
     }},
    {"write_through_chain_of_links",
     [](const fs::path&) {
       // Read lexically, up/../outside stays inside d. Following up, which resolves to the
       // extraction directory, leads instead to its sibling outside.
       return CraftedArchive()
           .directory("top/d/")
           .symlink("top/d/up", "..")
           .symlink("top/d/out", "up/../outside")
           .file("top/d/out/planted", "x")
           .bytes();
     }},
    {"link_in_place_of_a_file",
     [](const fs::path& outside) {
       // The file entry shares the link's name, and writing it must not follow the link to
       // outside/planted.
       return CraftedArchive()
           .symlink("top/planted", outside.string() + "/planted")
           .file("top/planted", "x")
           .bytes();
     }},
    {"hard_link_to_a_file_outside",
     [](const fs::path& outside) {
       // Both names point at the victim, once by absolute path and once through "..". The victim's
       // text is checked unchanged afterwards.
       return CraftedArchive()
           .hardlink("top/planted", outside.string() + "/victim")
           .hardlink("top/planted2", "top/../../outside/victim")
           .bytes();
     }},
};

class HostileArchiveTest : public UnpackTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileArchiveTest, CreatesNothingOutsideTheExtractionDirectory) {
  // The extraction directory and "outside" are siblings, so "../outside" from it leads out.
  const auto outside = scratch_ / "outside";
  write_file(outside / "victim", "victim");
  const auto target = extraction_dir();
  // Records everything under scratch except the extraction directory, so any entry created or
  // changed outside it shows up in the comparison.
  auto before = snapshot(scratch_.path());
  std::erase_if(before, [](const auto& item) { return item.first.starts_with("extracted"); });

  auto result = unpack_archive(GetParam().archive(outside), target);

  // Hostile entries are skipped rather than failing the whole archive, so unpacking still
  // succeeds.
  EXPECT_TRUE(result) << result.error().text;
  auto after = snapshot(scratch_.path());
  std::erase_if(after, [](const auto& item) { return item.first.starts_with("extracted"); });
  EXPECT_EQ(after, before);
  EXPECT_EQ(read_file(outside / "victim"), "victim");
}

// Names each test instance after its case, so a failure names the case.
INSTANTIATE_TEST_SUITE_P(Unpack, HostileArchiveTest, ::testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnpackTest, FirstPathComponentIsDroppedWhateverItIs) {
  const auto target = extraction_dir();
  // "Any Name.app/Contents/a" loses its first part and becomes Contents/a. "top/./c//d" also loses
  // "." and the empty part and becomes c/d. "../e" loses ".." as its first part and becomes e.
  // "lonely" has nothing left after its first part and is skipped.
  auto archive = CraftedArchive()
                     .file("Any Name.app/Contents/a", "a")
                     .file("./Top.app/Contents/b", "b")
                     .file("top/./c//d", "d")
                     .file("../e", "e")
                     .file("lonely", "dropped whole")
                     .bytes();
  ASSERT_TRUE(unpack_archive(archive, target));
  EXPECT_EQ(read_file(target / "Contents/a"), "a");
  EXPECT_EQ(read_file(target / "Top.app/Contents/b"), "b");  // "." was the first component
  EXPECT_EQ(read_file(target / "c/d"), "d");
  EXPECT_EQ(read_file(target / "e"), "e");
  // The four top-level entries are Contents, Top.app, c and e.
  EXPECT_EQ(entries_of(target).size(), 4u) << "the bare top-level file has nowhere to go";
}

TEST_F(UnpackTest, AbsolutePathLandsBelowTheExtractionDirectory) {
  const auto target = extraction_dir();
  // The leading slash is what is dropped, not "etc", so the entry lands at etc/plomira-planted
  // inside target.
  ASSERT_TRUE(unpack_archive(CraftedArchive().file("/etc/plomira-planted", "x").bytes(), target));
  EXPECT_EQ(read_file(target / "etc/plomira-planted"), "x");
  EXPECT_FALSE(fs::exists("/etc/plomira-planted"));
}

TEST_F(UnpackTest, LinksThatStayInsideAreFollowedAndHardLinksShareTheUnpackedFile) {
  const auto target = extraction_dir();
  // Current links to Contents inside the tree, so writing through it is allowed. The later hard
  // links point at a missing entry and at a directory, and the fifo is a special file; none of
  // these three may be created.
  auto archive = CraftedArchive()
                     .directory("top/Contents/")
                     .symlink("top/Current", "Contents")
                     .file("top/Current/through-link", "inside")
                     .file("top/Contents/original", "shared")
                     .hardlink("top/Contents/second-name", "top/Contents/original")
                     .hardlink("top/Contents/to-missing", "top/Contents/none")
                     .hardlink("top/Contents/to-directory", "top/Contents")
                     .fifo("top/Contents/pipe")
                     .bytes();
  ASSERT_TRUE(unpack_archive(archive, target));
  EXPECT_EQ(read_file(target / "Contents/through-link"), "inside");
  // The same inode shows that a hard link shares the entry already unpacked rather than copying
  // it.
  EXPECT_EQ(lstat_of(target / "Contents/second-name").st_ino,
            lstat_of(target / "Contents/original").st_ino);
  // symlink_status is used so that not even a dangling link may stand there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "Contents/to-missing")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "Contents/to-directory")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "Contents/pipe")));
}

TEST_F(UnpackTest, OwnersAndExtendedAttributesAreNotRestored) {
  const auto target = extraction_dir();
  // Without user attributes on this file system the second half proves nothing.
  write_file(target / "probe", "");
  // Probes whether this file system accepts user extended attributes at all.
  const bool xattrs_supported =
      ::setxattr((target / "probe").c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(target / "probe");

  ASSERT_TRUE(
      unpack_archive(CraftedArchive().owned_file_with_xattr("top/owned", 4242).bytes(), target));
  const auto info = lstat_of(target / "owned");
  // Ownership is that of the unpacking process, not the one stored in the archive.
  EXPECT_EQ(info.st_uid, ::geteuid());
  EXPECT_EQ(info.st_gid, ::getegid());
  if (xattrs_supported) {
    // A size of zero means the unpacked file has no attributes at all.
    EXPECT_EQ(::listxattr((target / "owned").c_str(), nullptr, 0), 0);
  }
}

TEST_F(UnpackTest, BrokenArchivesFailWithTheReadersOwnText) {
  const auto bundle = scratch_ / "Plomira.app";
  write_file(bundle / "Contents/MacOS/plomira-planner", std::string(50'000, 'y'));
  auto corrupt = tar_gz_of(bundle, scratch_ / "release.tar.gz");
  // Just past the gzip header: the first deflate block can no longer be decoded.
  for (std::size_t i = 10; i < 20; ++i) corrupt[i] ^= std::byte{0xff};
  auto truncated = tar_gz_of(bundle, scratch_ / "release.tar.gz");
  // Cuts the archive in half, so the stream ends in the middle of the data.
  truncated.resize(truncated.size() / 2);
  const std::string not_an_archive = "<html>not found</html>";

  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<std::byte>>>{
           {"corrupt", corrupt},
           {"truncated", truncated},
           {"not an archive",
            {reinterpret_cast<const std::byte*>(not_an_archive.data()),
             reinterpret_cast<const std::byte*>(not_an_archive.data()) + not_an_archive.size()}}}) {
    ScratchDir dir;
    // Each input gets a fresh directory, so one failure leaves nothing behind for the next.
    auto result = unpack_archive(bytes, dir.path());
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error().kind, UpdateError::Kind::archive) << name;
    EXPECT_FALSE(result.error().text.empty()) << name;
    // Prints each reader's text to the test log for inspection.
    std::printf("%s: %s\n", name.c_str(), result.error().text.c_str());
  }
}

// A ".." component is skipped even where the path would stay inside the bundle: the walk that keeps
// every write inside the extraction directory would let these through.
TEST_F(UnpackTest, EntriesWithADotDotComponentAreSkippedEvenWhenTheyStayInside) {
  const auto target = extraction_dir();
  // Each ".." entry would resolve inside the bundle; for example, Contents/../extra resolves to
  // extra. All of them are skipped anyway, including the alias whose link target holds "..", so
  // only Contents/kept remains.
  auto archive =
      CraftedArchive()
          .directory("Plomira.app/Contents/")
          .file("Plomira.app/Contents/kept", "kept")
          .file("Plomira.app/Contents/../extra", "x")
          .directory("Plomira.app/Contents/../extra-dir/")
          .symlink("Plomira.app/Contents/MacOS/../extra-link", "kept")
          .hardlink("Plomira.app/Contents/../extra-hard", "Plomira.app/Contents/kept")
          .hardlink("Plomira.app/Contents/alias", "Plomira.app/Contents/../Contents/kept")
          .bytes();
  ASSERT_TRUE(unpack_archive(archive, target));
  EXPECT_EQ(entries_of(target), std::vector<std::string>{"Contents"});
  EXPECT_EQ(entries_of(target / "Contents"), std::vector<std::string>{"kept"});
}

// The reader warns (and skips what it could not read) on a malformed pax record: an incomplete
// bundle must never be installed, so a warning fails the unpacking.
TEST_F(UnpackTest, AReaderWarningFailsTheUnpacking) {
  const auto bundle = scratch_ / "Plomira.app";
  const std::string long_name(120, 'n');  // past the 100 bytes of a tar header: a pax "path"
  write_file(bundle / "Contents" / long_name, "long");
  write_file(bundle / "Contents/MacOS/plomira-planner", "#!/bin/sh\n");
  const auto tar = scratch_ / "release.tar";
  ASSERT_EQ(run({"tar", "--format=pax", "--sort=name", "-cf", tar.string(), "-C",
                 scratch_.path().string(), "Plomira.app"}),
            0);
  std::string bytes = read_file(tar);
  // A pax record reads "<length> path=<value>", with the length written in decimal before the
  // space.
  const auto record = bytes.find(" path=Plomira.app/Contents/nnn");
  ASSERT_NE(record, std::string::npos);
  // The record's length (the digits before it) now runs past the extended header.
  auto digits = record;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(bytes[digits - 1]))) --digits;
  ASSERT_LT(digits, record);
  // Keeps the same number of digits, so no byte in the file shifts, but the all-nines length
  // overruns its header; for example, "151" becomes "999".
  bytes.replace(digits, record - digits, std::string(record - digits, '9'));
  write_file(scratch_ / "malformed.tar", bytes);
  // The -n flag keeps the file name and time out of the gzip header.
  ASSERT_EQ(run({"sh", "-c",
                 "cd '" + scratch_.path().string() +
                     "' && gzip -nc malformed.tar > malformed.tar.gz && gzip -nc release.tar > "
                     "release.tar.gz"}),
            0);

  ScratchDir malformed;
  auto result = unpack_archive(read_bytes(scratch_ / "malformed.tar.gz"), malformed.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::archive);
  EXPECT_NE(result.error().text.find("malformed pax"), std::string::npos) << result.error().text;
  ScratchDir intact;
  // The same tree unpacks when the record is intact, long name included, so the failure comes from
  // the damage alone.
  ASSERT_TRUE(unpack_archive(read_bytes(scratch_ / "release.tar.gz"), intact.path()));
  EXPECT_EQ(read_file(intact.path() / "Contents" / long_name), "long");
}

// Pax headers hold names in UTF-8; in the C locale (the administrator's installer runs in it) they
// cannot be converted to the locale's character set, and are read as UTF-8 all the same.
TEST_F(UnpackTest, NamesBeyondAsciiUnpackInTheCLocale) {
  // In any other locale, the failed conversion this test is about would not arise.
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the test must run in the C locale";
  const auto bundle = scratch_ / "Plomira.app";
  // Longer than a tar header holds, so that GNU tar writes it in a pax "path" record.
  const std::string name = "R\xc3\xa9sum\xc3\xa9 \xe2\x80\x93 \xe6\x97\xa5\xe6\x9c\xac " +
                           std::string(100, 'x') + ".txt";
  write_file(bundle / "Contents/Resources" / name, "utf-8");
  write_file(bundle / "Contents/MacOS/plomira-planner", "#!/bin/sh\n");
  const auto archive = scratch_ / "release.tar.gz";
  // tar itself runs in a UTF-8 locale so that it can write the name.
  ASSERT_EQ(run({"env", "LC_ALL=C.UTF-8", "tar", "--format=pax", "-czf", archive.string(), "-C",
                 scratch_.path().string(), "Plomira.app"}),
            0);
  ASSERT_NE(read_file(archive).size(), 0u);

  const auto target = extraction_dir();
  auto result = unpack_archive(read_bytes(archive), target);
  ASSERT_TRUE(result) << result.error().text;
  EXPECT_EQ(read_file(target / "Contents/Resources" / name), "utf-8");
  // The unpacking must not switch the process's locale in order to read the name.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C") << "the process's locale is unchanged";
}

// Only a whole, intact gzip-compressed tar unpacks: another outer layer, or a damaged entry the
// reader would skip over, fails instead of leaving an incomplete bundle behind.
TEST_F(UnpackTest, RefusesOtherLayersAndDamagedEntries) {
  const auto bundle = scratch_ / "Plomira.app";
  write_file(bundle / "Contents/Info.plist", "plist");
  write_file(bundle / "Contents/MacOS/plomira-planner", "#!/bin/sh\n");
  write_file(bundle / "Contents/Resources/zz-last", "last");
  const auto tar = (scratch_ / "release.tar").string();
  // The ustar format and sorted names put plomira-planner between Info.plist and zz-last, so the
  // damaged entry sits mid-archive with another entry after it.
  ASSERT_EQ(run({"tar", "--sort=name", "--format=ustar", "-cf", tar, "-C", scratch_.path().string(),
                 "Plomira.app"}),
            0);
  // A damaged header checksum in the middle of the archive.
  auto damaged_tar = read_file(tar);
  // The first match is in the file's own header, whose name field starts that header.
  const auto at = damaged_tar.find("Plomira.app/Contents/MacOS/plomira-planner");
  ASSERT_NE(at, std::string::npos);
  // Flipping one bit of the stored name leaves the header checksum wrong.
  damaged_tar[at + 20] ^= 0x20;
  write_file(scratch_ / "damaged.tar", damaged_tar);
  auto shell = [&](const std::string& command) {
    EXPECT_EQ(run({"sh", "-c", "cd '" + scratch_.path().string() + "' && " + command}), 0)
        << command;
  };
  shell("gzip -nc damaged.tar > damaged.tar.gz");
  shell("bzip2 -c release.tar > release.tar.bz2");
  shell("xz -c release.tar > release.tar.xz");
  // Wraps a second gzip layer around the first.
  shell("gzip -nc release.tar > release.tar.gz && gzip -nc release.tar.gz > release.tar.gz.gz");

  struct Case {
    const char* file;
    std::string_view error;
  };
  // A bare tar fails the gzip header check, bzip2 and xz are not recognized, and the double gzip
  // is refused rather than unwrapped twice.
  const Case cases[] = {
      {"release.tar", "invalid gzip header"},
      {"release.tar.bz2", "Unrecognized archive format"},
      {"release.tar.xz", "Unrecognized archive format"},
      {"release.tar.gz.gz", "invalid gzip header"},
      {"damaged.tar.gz", "Damaged tar archive"},
  };
  for (const auto& [file, error] : cases) {
    SCOPED_TRACE(file);
    ScratchDir dir;
    auto result = unpack_archive(read_bytes(scratch_ / file), dir.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::archive);
    // Only a part of the reader's text is required, so the rest of it may vary.
    EXPECT_NE(result.error().text.find(error), std::string::npos) << result.error().text;
  }
  // The same archive intact and gzip-compressed unpacks, entry after the damaged place included.
  ScratchDir dir;
  ASSERT_TRUE(unpack_archive(read_bytes(scratch_ / "release.tar.gz"), dir.path()));
  EXPECT_EQ(read_file(dir.path() / "Contents/Resources/zz-last"), "last");
}

}  // namespace
}  // namespace plomira::update
