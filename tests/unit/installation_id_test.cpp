/*
 * Tests how a run gets its installation identifier. installation_id makes the file and its folder
 * with private permissions on first need, reads a well-formed file back unchanged, rewrites a
 * malformed one, and makes a fresh value on each call when nothing can be stored.
 * installation_id_file picks the path from XDG_STATE_HOME or HOME. Each fixture test gets its own
 * temporary folder, and the target file starts out missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scoped_env.hpp"
#include "update/installation_id.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

namespace fs = std::filesystem;

// A well-formed stored value is 32 lowercase hex digits followed by exactly one newline; each
// malformed case below breaks one of those rules.
constexpr std::string_view kKnown = "8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view text) {
  // The temporary stream is flushed and closed at the end of this statement, so the whole text is
  // on disk before installation_id reads it.
  std::ofstream(path, std::ios::binary) << text;
}

class InstallationIdTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the test before it runs; the target lies two folders below the
  // temporary one, and neither folder exists yet.
  void SetUp() override {
    auto dir = TempDir::create("installation-id-test");
    ASSERT_TRUE(dir) << dir.error().text;
    dir_.emplace(std::move(*dir));
    file_ = dir_->path() / "state" / "example.planner" / "rollout-id";
  }
  // Kept for the whole test so the folder and everything made in it outlive each check.
  std::optional<TempDir> dir_;
  fs::path file_;
};

TEST_F(InstallationIdTest, TheFirstNeedMakesTheFileWithItsFolderPrivately) {
  const std::string id = installation_id(file_);
  EXPECT_TRUE(is_installation_id(id)) << id;
  EXPECT_EQ(read_file(file_), id + "\n");
  struct stat info {};
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The 07777 mask drops the file-type bits and keeps the permission bits together with setuid,
  // setgid and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(file_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Nothing but the file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()),
            1);
  // Kept: later runs read the same one.
  EXPECT_EQ(installation_id(file_), id);
}

TEST_F(InstallationIdTest, AKeptFileIsReadAsItIs) {
  fs::create_directories(file_.parent_path());
  write_file(file_, std::string(kKnown) + "\n");
  EXPECT_EQ(installation_id(file_), kKnown);
  EXPECT_EQ(read_file(file_), std::string(kKnown) + "\n");
}

TEST_F(InstallationIdTest, AMalformedFileIsReplaced) {
  const std::string known(kKnown);
  for (std::string_view text : {
           std::string_view(""),
           std::string_view(known),                                  // no newline
           std::string_view("8C5A0E1F3B2D4C6A9E7F1B3D5C7A9E0F\n"),   // upper case
           std::string_view("8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0\n"),    // 31 digits
           std::string_view("8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f0\n"),  // 33 digits
           std::string_view("8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0f\n\n"),
           std::string_view("8c5a0e1f3b2d4c6a9e7f1b3d5c7a9e0g\n"),
       }) {
    SCOPED_TRACE(std::string(text));
    fs::create_directories(file_.parent_path());
    write_file(file_, text);
    const std::string id = installation_id(file_);
    EXPECT_TRUE(is_installation_id(id)) << id;
    // Even the known digits without their newline are rejected and replaced, so the new value
    // never equals them.
    EXPECT_NE(id, known);
    EXPECT_EQ(read_file(file_), id + "\n");
  }
  // Not a regular file: a folder of that name is left alone, and the run gets an identifier.
  fs::remove(file_);
  // A folder now stands where the file belongs; it cannot be opened as a file, yet a valid
  // identifier must still come back.
  fs::create_directory(file_);
  EXPECT_TRUE(is_installation_id(installation_id(file_)));
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(InstallationIdTest, WhereNothingCanBeWrittenEachRunHasItsOwn) {
  // The state home is a plain file: no folder can be made below it, even by the administrator.
  const fs::path blocked = dir_->path() / "home-is-a-file";
  write_file(blocked, "");
  const fs::path file = blocked / "example.planner" / "rollout-id";
  // Two calls, neither able to store anything, so neither can reuse the other's value.
  const std::string a = installation_id(file), b = installation_id(file);
  EXPECT_TRUE(is_installation_id(a));
  EXPECT_TRUE(is_installation_id(b));
  EXPECT_NE(a, b);
  // The blocking file is left untouched.
  EXPECT_EQ(read_file(blocked), "");
  // No state folder at all (no home): the same.
  EXPECT_NE(installation_id(std::nullopt), installation_id(std::nullopt));
}

TEST(InstallationIdFile, LiesInTheStateFolderUnderTheIdentifier) {
  {
    // The trailing slash still yields a single separator in the joined path.
    testing::ScopedEnv state("XDG_STATE_HOME", "/var/tmp/state/");
    EXPECT_EQ(installation_id_file("example.planner"),
              fs::path("/var/tmp/state/example.planner/rollout-id"));
  }
  {
    testing::ScopedEnv state("XDG_STATE_HOME", "relative/state");  // ignored, as the rules say
    testing::ScopedEnv home("HOME", "/home/ada");
    EXPECT_EQ(installation_id_file("example.planner"),
              fs::path("/home/ada/.local/state/example.planner/rollout-id"));
  }
  // With both variables unset there is no state folder, so no path is returned.
  testing::ScopedEnv state("XDG_STATE_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(installation_id_file("example.planner"), std::nullopt);
}

}  // namespace
}  // namespace plomira::update
