// How a copy knows it is the Debian package's, and what it asks the feed for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "update/bundle_kind.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

// Keys come most specific first; an app copy adds the bare os-arch key as a fallback, while a deb
// copy asks for its package key alone.
TEST(PlatformKeys, ThePackagesCopyAsksForItsPackageAlone) {
  const struct {
    std::string_view os, arch, kind;
    std::vector<std::string> keys;
  } cases[] = {
      {"linux", "x86_64", "app", {"linux-x86_64-app", "linux-x86_64"}},
      {"linux", "aarch64", "app", {"linux-aarch64-app", "linux-aarch64"}},
      {"linux", "x86_64", "deb", {"linux-x86_64-deb"}},
      {"linux", "aarch64", "deb", {"linux-aarch64-deb"}},
      // A kind word the check tool is given keeps the bundle's fallback.
      {"linux", "x86_64", "appimage", {"linux-x86_64-appimage", "linux-x86_64"}},
  };
  // The streamed kind and arch label any failing row.
  for (const auto& c : cases)
    EXPECT_EQ(platform_keys_for(c.os, c.arch, c.kind), c.keys) << c.kind << " " << c.arch;
}

// Every case with a marker file expects the kind word "deb", including the refused ones; only a
// missing marker gives "app".
TEST(BundleKind, TheMarkerMakesThePackagesCopy) {
  auto folder = TempDir::create("plomira_kind_test");
  ASSERT_TRUE(folder) << folder.error().text;
  const struct {
    std::string name;
    std::optional<std::string> marker;  // nothing: no marker file
    std::string kind;
    std::optional<std::string> package;  // nothing: refused, or no package
    bool refused;
  } cases[] = {
      {"no marker", std::nullopt, "app", std::nullopt, false},
      {"the package's", "plomira-planner\n", "deb", "plomira-planner", false},
      {"without a line break", "plomira-planner", "deb", "plomira-planner", false},
      {"empty", "", "deb", std::nullopt, true},
      {"upper case", "Plomira-Planner\n", "deb", std::nullopt, true},
      {"a path", "../../etc/passwd\n", "deb", std::nullopt, true},
      {"two lines", "plomira-planner\nother\n", "deb", std::nullopt, true},
      {"too long", std::string(300, 'a'), "deb", std::nullopt, true},
  };
  // Numbers each case's folder 0, 1, 2 and so on under one temporary folder, so the cases' markers
  // never meet.
  int n = 0;
  for (const auto& c : cases) {
    const auto bundle = folder->path() / std::to_string(n++) / "Plomira.app";
    // The bundle's Contents/Resources folders exist before any marker is written.
    std::filesystem::create_directories(bundle / "Contents" / "Resources");
    // Written in binary mode, so the marker holds exactly the case's bytes.
    if (c.marker) std::ofstream(package_marker_path(bundle), std::ios::binary) << *c.marker;
    EXPECT_EQ(bundle_kind_word(bundle), c.kind) << c.name;
    auto read = read_package_marker(bundle);
    // With no marker, the read still succeeds and holds no package; only marker contents that are
    // present but wrong give no value.
    ASSERT_EQ(read.has_value(), !c.refused) << c.name;
    if (read) {
      EXPECT_EQ(*read, c.package) << c.name;
    }
  }
}

// Accepted names are at least two characters, start with a lower-case letter or digit, and use
// only lower-case letters, digits and the signs + - and dot; upper case, spaces, slashes,
// underscores and non-ASCII are refused.
TEST(DebianPackageName, FollowsDebiansRule) {
  for (std::string_view name : {"plomira-planner", "g++", "libc6", "a0", "x.y+z-1"})
    EXPECT_TRUE(is_debian_package_name(name)) << name;
  for (std::string_view name : {"", "a", "-a", ".a", "A", "plomira planner", "a/b", "a_b", "é"})
    EXPECT_FALSE(is_debian_package_name(name)) << name;
}

}  // namespace
}  // namespace plomira::update
