/*
 * Checks TempDir and temp_place_for on real directories. Each test points TMPDIR at a scratch
 * folder through ScopedTmpdir, creates directories, and inspects their names, modes, placement and
 * removal on disk.
 */
#include "update/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "install_fixture.hpp"

namespace plomira::update {
namespace {

using namespace testing;

TEST(TempDirTest, NamedByPrefixAndSixRandomCharactersOwnerOnlyAndRemovedWithEverythingInIt) {
  ScratchDir scratch;
  ScopedTmpdir tmpdir(scratch.path());
  const mode_t old_mask = ::umask(0);  // the loosest mask: the directory must still be private
  auto first = TempDir::create("plomira_updated_app");
  // Two calls with one prefix must still get different names.
  auto second = TempDir::create("plomira_updated_app");
  ::umask(old_mask);
  ASSERT_TRUE(first && second);

  EXPECT_EQ(first->path().parent_path(), scratch.path());
  EXPECT_TRUE(std::regex_match(first->path().filename().string(),
                               std::regex("plomira_updated_app[A-Za-z0-9]{6}")));
  EXPECT_NE(first->path(), second->path());
  struct stat info {};
  ASSERT_EQ(::stat(first->path().c_str(), &info), 0);
  // Only the owner bits are set even though the umask was 0, so the mode is set explicitly rather
  // than left to the umask.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  write_file(first->path() / "a/b/c", "x");
  // A link out to scratch checks that removal deletes links without descending to where they lead.
  fs::create_symlink(scratch.path(), first->path() / "link-out");
  const auto path = first->path();
  { TempDir gone = std::move(*first); }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(scratch.path()));  // the link was removed, not followed
}

TEST(TempDirTest, RelativeTmpdirIsTakenAgainstTheCurrentDirectory) {
  ScratchDir scratch;
  fs::create_directory(scratch / "relative");
  const auto old_cwd = fs::current_path();
  fs::current_path(scratch.path());
  // TMPDIR is set while the current directory is scratch, and that directory is restored before
  // the checks, so the path must be made absolute at creation.
  ScopedTmpdir tmpdir("relative");
  auto dir = TempDir::create("plomira_current_app");
  fs::current_path(old_cwd);
  ASSERT_TRUE(dir);
  EXPECT_TRUE(dir->path().is_absolute());
  EXPECT_EQ(dir->path().parent_path(), scratch / "relative");
}

// Renames stay on one mount: TMPDIR when the bundle's folder shares its mount, else the folder
// itself with hidden names.
TEST(TempDirTest, PlaceIsOnTheBundleFoldersFileSystem) {
  ScratchDir scratch;
  // /dev/shm is normally its own memory-backed mount, which gives a TMPDIR on a different file
  // system from scratch.
  ScratchDir shm("/dev/shm");
  fs::create_directory(scratch / "apps");
  {
    ScopedTmpdir tmpdir(scratch / "tmp");
    fs::create_directory(scratch / "tmp");
    const TempPlace place = temp_place_for(scratch / "apps");
    EXPECT_EQ(place.folder, scratch / "tmp");
    EXPECT_FALSE(place.hidden);
  }
  {
    ScopedTmpdir tmpdir(shm.path());
    const TempPlace place = temp_place_for(scratch / "apps");
    EXPECT_EQ(place.folder, scratch / "apps");
    EXPECT_TRUE(place.hidden);
    // Creating in a place keeps its hidden flag, so the name gains a leading dot.
    auto dir = TempDir::create(place, "plomira_current_app");
    ASSERT_TRUE(dir);
    EXPECT_TRUE(std::regex_match(dir->path().filename().string(),
                                 std::regex("\\.plomira_current_app[A-Za-z0-9]{6}")));
  }
}

TEST(TempDirTest, CreationFailureNamesTheSystemErrorAndTheQuotedPath) {
  ScratchDir scratch;
  // The quotes in the folder name check that the error text escapes a quote in the path with a
  // backslash.
  ScopedTmpdir tmpdir(scratch / "missing \"dir\"");
  auto dir = TempDir::create("plomira_current_app");
  ASSERT_FALSE(dir);
  EXPECT_TRUE(std::regex_match(
      dir.error().text, std::regex("No such file or directory at path \".*/missing \\\\\"dir\\\\\"/"
                                   "plomira_current_app[A-Za-z0-9]{6}\"")))
      << dir.error().text;
}

}  // namespace
}  // namespace plomira::update
