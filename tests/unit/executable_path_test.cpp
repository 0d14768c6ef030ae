/*
 * Tests how the updater finds the app bundle from its executable path. bundle_path_from_executable
 * is checked on strings alone: only an executable directly under a directory named exactly
 * Contents/MacOS, with a bundle above it other than the root, yields that bundle. The other tests
 * copy the probe program PLOMIRA_FEED_EXE_PROBE into temporary layouts and run it through a shell.
 * They then search its output lines (exe, bundle, stable, exe-error, prepare-error) to see how a
 * real start is resolved, including relative starts and symbolic links.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/https_test_server.hpp"
#include "update/executable_path.hpp"

namespace plomira::update {
namespace {

namespace fs = std::filesystem;

// The error text expected whenever no bundle can be derived.
constexpr std::string_view kExtractPathText = "Failed to determine updater package extract path.";

TEST(BundlePath, OnlyContentsMacOSHasABundle) {
  struct Case {
    std::string_view executable, bundle;  // empty bundle: refused
  };
  for (auto [executable, bundle] : {
           Case{"/opt/Plomira.app/Contents/MacOS/plomira-planner", "/opt/Plomira.app"},
           Case{"/Plomira.app/Contents/MacOS/plomira-planner", "/Plomira.app"},
           Case{"/opt/x/Contents/MacOS/sub/plomira-planner", ""},
           Case{"/opt/Contents/MacOS-old/plomira-planner", ""},
           Case{"/opt/my Contents/MacOS/plomira-planner", ""},
           Case{"/opt/Contents/MacOSX/plomira-planner", ""},
           Case{"/usr/local/bin/plomira-planner", ""},
           Case{"/work/build/plomira-planner", ""},
           Case{"/Contents/MacOS/plomira-planner", ""},  // the bundle would be the root
           Case{"Contents/MacOS/plomira-planner", ""},
           Case{"plomira-planner", ""},
       }) {
    // Only the first two cases have a bundle. A deeper subfolder, a directory name that only
    // resembles Contents or MacOS, or a relative path all give the error.
    auto result = bundle_path_from_executable(executable);
    if (bundle.empty()) {
      // result->string() is reached only for the failure message, when a bundle came back although
      // none was expected.
      ASSERT_FALSE(result) << executable << " gave " << result->string();
      EXPECT_EQ(result.error().text, kExtractPathText);
    } else {
      ASSERT_TRUE(result) << executable;
      EXPECT_EQ(*result, bundle);
    }
  }
}

// Runs the probe program by `command` (a path, or a shell line) and returns its lines.
std::string run(const std::string& command) {
  std::string out;
  // stderr is merged into the output so that the probe's error lines can be searched too. If popen
  // fails, the result is empty.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Single quotes keep the temporary path as one shell word.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class StartingExecutablePath : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path());  // the temporary directory itself may sit behind a link
    macos_ = root_ / "real" / "Plomira.app" / "Contents" / "MacOS";
    fs::create_directories(macos_);
    // Every test starts with the probe at real/Plomira.app/Contents/MacOS/plomira-planner under
    // the canonical root.
    install(macos_ / "plomira-planner");
  }
  static void install(const fs::path& to) {
    fs::create_directories(to.parent_path());
    // Overwrites any earlier copy, then gives the owner read, write and execute rights so the
    // probe can be run.
    fs::copy_file(PLOMIRA_FEED_EXE_PROBE, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all);
  }

  testing::TempDir dir_;
  fs::path root_, macos_;
};

TEST_F(StartingExecutablePath, InsideABundleGivesTheBundle) {
  auto out = run(quoted(macos_ / "plomira-planner"));
  EXPECT_NE(out.find("exe " + (macos_ / "plomira-planner").string() + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("bundle " + (root_ / "real" / "Plomira.app").string() + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("stable yes"), std::string::npos) << out;
}

TEST_F(StartingExecutablePath, RelativeStartIsMadeAbsoluteAndCanonical) {
  // Both the start directory and the path are relative, and the path has a .. step, yet exe must
  // be the absolute canonical path.
  auto out = run("cd " + quoted(macos_.parent_path()) + " && ./MacOS/../MacOS/plomira-planner");
  EXPECT_NE(out.find("exe " + (macos_ / "plomira-planner").string() + "\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("bundle " + (root_ / "real" / "Plomira.app").string()), std::string::npos)
      << out;
}

TEST_F(StartingExecutablePath, SymbolicLinkAnywhereInThePathIsRefusedByName) {
  // One link replaces a directory on the way to the bundle, the other replaces the executable
  // itself.
  fs::create_directory_symlink(root_ / "real", root_ / "linked-dir");
  fs::create_symlink(macos_ / "plomira-planner", macos_ / "linked-exe");
  struct Case {
    fs::path started_as, link;
  };
  for (const auto& [started_as, link] : {
           Case{root_ / "linked-dir" / "Plomira.app" / "Contents" / "MacOS" / "plomira-planner",
                root_ / "linked-dir"},
           Case{macos_ / "linked-exe", macos_ / "linked-exe"},
       }) {
    auto out = run(quoted(started_as));
    // Both resolving the executable and preparing the bundle must fail, and the output must name
    // the link that was met.
    EXPECT_NE(out.find("exe-error "), std::string::npos) << out;
    EXPECT_NE(out.find("prepare-error "), std::string::npos) << out;
    EXPECT_NE(out.find(link.string() + "\n"), std::string::npos) << "must name " << link << ":\n"
                                                                 << out;
    // No bundle line may be printed when a link was found.
    EXPECT_EQ(out.find("bundle "), std::string::npos) << out;
  }
}

TEST_F(StartingExecutablePath, OutsideContentsMacOSThereIsNoBundle) {
  for (const auto& place : {root_ / "bin" / "plomira-planner",
                            root_ / "x" / "Contents" / "MacOS" / "sub" / "plomira-planner",
                            root_ / "Contents" / "MacOS-copy" / "plomira-planner"}) {
    install(place);
    auto out = run(quoted(place));
    EXPECT_NE(out.find("exe " + place.string() + "\n"), std::string::npos) << out;
    // The executable itself resolves, but preparing fails with the same extract-path text as
    // bundle_path_from_executable.
    EXPECT_NE(out.find("prepare-error " + std::string(kExtractPathText)), std::string::npos)
        << place << ":\n"
        << out;
  }
}

TEST(StartingExecutablePathRule, MissingFileGivesTheSystemError) {
  // A relative path that does not exist under / gives an io error that carries the system's own
  // message.
  auto result = resolve_starting_executable_path("no/such/program", "/");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UpdateError::Kind::io);
  EXPECT_NE(result.error().text.find("No such file"), std::string::npos) << result.error().text;
}

}  // namespace
}  // namespace plomira::update
