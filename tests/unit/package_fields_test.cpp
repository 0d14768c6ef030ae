// What the administrator's installer and the release tool check of a Debian package's own fields
// before the package system may have it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "update/package_fields.hpp"
#include "update/package_tool.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

// Expected fields in the order Package, Architecture, Version, as the refusal texts below confirm.
const PackageFields kOffered{"plomira-planner", "amd64", "0.2.0"};

// Every field is compared as an exact string, so case, "all", an epoch, a Debian revision or a
// semantic pre-release suffix each count as a difference. Fields are checked Package, then
// Architecture, then Version, and the last case shows that only the first difference is named.
TEST(PackageFieldsMismatch, NamesTheFirstFieldThatDiffers) {
  const struct {
    std::string name;
    PackageFields found;
    std::optional<std::string> refusal;
  } cases[] = {
      {"the offered package", kOffered, std::nullopt},
      {"another package",
       {"plomira-tools", "amd64", "0.2.0"},
       "Package is \"plomira-tools\", not \"plomira-planner\""},
      {"a name differing in case",
       {"Plomira-planner", "amd64", "0.2.0"},
       "Package is \"Plomira-planner\", not \"plomira-planner\""},
      {"another processor",
       {"plomira-planner", "arm64", "0.2.0"},
       "Architecture is \"arm64\", not \"amd64\""},
      {"every processor",
       {"plomira-planner", "all", "0.2.0"},
       "Architecture is \"all\", not \"amd64\""},
      {"another version",
       {"plomira-planner", "amd64", "0.2.1"},
       "Version is \"0.2.1\", not \"0.2.0\""},
      {"the semantic form of a pre-release",
       {"plomira-planner", "amd64", "0.2.0-rc.1"},
       "Version is \"0.2.0-rc.1\", not \"0.2.0\""},
      {"an epoch",
       {"plomira-planner", "amd64", "1:0.2.0"},
       "Version is \"1:0.2.0\", not \"0.2.0\""},
      {"a revision",
       {"plomira-planner", "amd64", "0.2.0-1"},
       "Version is \"0.2.0-1\", not \"0.2.0\""},
      {"all differ: the name first",
       {"other", "i386", "9"},
       "Package is \"other\", not \"plomira-planner\""},
  };
  // The found fields come first and the offered ones second; an empty optional means nothing
  // differs.
  for (const auto& c : cases)
    EXPECT_EQ(package_fields_mismatch(c.found, kOffered), c.refusal) << c.name;
}

// Parsing wants exactly three newline-terminated lines: a missing final newline, a fourth line or
// fewer lines all give nothing. Three empty lines do parse, to empty fields, which any real
// expectation then refuses.
TEST(ParsePackageFields, ThreeLinesOrNothing) {
  const struct {
    std::string_view text;
    std::optional<PackageFields> fields;
  } cases[] = {
      {"plomira-planner\namd64\n0.2.0\n", kOffered},
      {"plomira-planner\namd64\n0.2.0", std::nullopt},  // cut short
      {"plomira-planner\namd64\n0.2.0\nextra\n", std::nullopt},
      {"plomira-planner\namd64\n", std::nullopt},
      {"", std::nullopt},
      {"\n\n\n", PackageFields{}},  // empty fields, which no expectation matches
  };
  for (const auto& c : cases) EXPECT_EQ(parse_package_fields(c.text), c.fields) << c.text;
}

// Only the two machine words map to Debian names; the Debian names themselves, an empty word and a
// hyphenated spelling are not accepted as input.
TEST(DebianArchitecture, TheFeedsWordsAndNoOthers) {
  EXPECT_EQ(debian_architecture_for("x86_64"), "amd64");
  EXPECT_EQ(debian_architecture_for("aarch64"), "arm64");
  for (std::string_view word : {"amd64", "arm64", "i386", "", "x86-64"})
    EXPECT_EQ(debian_architecture_for(word), std::nullopt) << word;
}

// Each test gets a fresh temporary folder; it is held in an optional because creation can fail and
// is done in SetUp, where an assertion can stop the test.
class PackageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = TempDir::create("plomira_fields_test");
    ASSERT_TRUE(made) << made.error().text;
    folder_.emplace(std::move(*made));
  }

  // A package built by dpkg-deb from `control` (and nothing else).
  std::filesystem::path package(const std::string& name, const std::string& control) {
    // The package tree is root/DEBIAN/control only, so the built package has no payload files.
    const auto root = folder_->path() / name;
    std::filesystem::create_directories(root / "DEBIAN");
    std::ofstream(root / "DEBIAN" / "control") << control;
    const auto file = folder_->path() / (name + ".deb");
    const std::vector<std::string> build = {std::string(kDpkgDeb), "--root-owner-group", "--build",
                                            root.string(), file.string()};
    auto run = run_package_tool(build, true);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function and this
    // one returns the path.
    EXPECT_TRUE(run && run->status == 0) << name;
    return file;
  }

  std::optional<TempDir> folder_;
};

// The version is read verbatim, with its tilde and plus, and the Maintainer and Description fields
// play no part in the result.
TEST_F(PackageFileTest, ReadsThePackagesOwnFields) {
  const auto file = package("good",
                            "Package: plomira-planner\nVersion: 0.2.0~rc.1+5\nArchitecture: amd64\n"
                            "Maintainer: Plomira <support@example.org>\nDescription: planner\n");
  auto fields = read_package_fields(file);
  ASSERT_TRUE(fields) << fields.error().text;
  EXPECT_EQ(*fields, (PackageFields{"plomira-planner", "amd64", "0.2.0~rc.1+5"}));
}

// Three kinds of non-package: text starting with the ar magic but holding no members, a gzip
// header, and a file that does not exist. All three give the archive kind and the same wording.
TEST_F(PackageFileTest, RefusesWhatIsNoPackage) {
  const auto text = folder_->path() / "text.deb";
  std::ofstream(text) << "!<arch>\nnot really\n";
  const auto archive = folder_->path() / "bundle.deb";
  std::ofstream(archive, std::ios::binary) << std::string("\x1f\x8b\x08\x00", 4) << "gzip";
  for (const auto& file : {text, archive, folder_->path() / "missing.deb"}) {
    auto fields = read_package_fields(file);
    ASSERT_FALSE(fields) << file;
    EXPECT_EQ(fields.error().kind, UpdateError::Kind::archive);
    EXPECT_EQ(fields.error().text, file.string() + " is no Debian package");
  }
}

}  // namespace
}  // namespace plomira::update
