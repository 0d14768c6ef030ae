/*
 * Checks that check_unpacked_bundle accepts an unpacked bundle only when its Contents folder,
 * Info.plist and named executable are real entries of the right kind and the stated version
 * matches, and that read_info_plist reads XML property lists and refuses everything else. Each
 * table case builds a sound bundle in its own scratch folder, applies one change, and then expects
 * either success or an archive-kind error with exact text. The second test compares an XML file
 * with a binary property list built through libplist. It then feeds the reader odd value types, an
 * oversized file and a missing file.
 */
#include "update/bundle_check.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <functional>

#include "install_fixture.hpp"
#include "update/info_plist.hpp"

namespace plomira::update {
namespace {

using namespace testing;

// The executable name and version the feed is taken to offer; every case checks against it unless
// it names its own expected bundle.
const ExpectedBundle kOffered{.executable_name = "plomira-planner", .version = "0.1.5"};

// Writes a tiny shell script and sets its mode; the default 0755 gives execute bits to owner,
// group and others, so a case wanting an unrunnable file must change the mode afterwards.
void executable(const fs::path& path, mode_t mode = 0755) {
  write_file(path, "#!/bin/sh\n");
  fs::permissions(path, fs::perms(mode));
}

// One unpacked bundle per case, built from a sound one by a change; the refusals say what is
// wrong and the acceptances are what a relaunch can start.
TEST(BundleCheck, AcceptsOnlyAStartableBundleOfTheOfferedVersion) {
  // A change is applied to a sound bundle, so each case differs from an accepted bundle in one
  // respect only.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string error;  // empty: accepted
    // Only the maker's-install case overrides this, with an empty version that lets any stated
    // version through.
    ExpectedBundle expected = kOffered;
  };
  const Case cases[] = {
      {"sound bundle", [](const fs::path&) {}, ""},
      {"no name: the running executable's",
       [](const fs::path& b) { write_file(b / "Contents/Info.plist", info_plist("", "0.1.5")); },
       ""},
      {"no version stated",
       [](const fs::path& b) {
         // An empty stated version is accepted against the offered 0.1.5.
         write_file(b / "Contents/Info.plist", info_plist("plomira-planner", ""));
       },
       ""},
      {"maker's own install takes any version",
       [](const fs::path& b) {
         // 0.0.1 passes only because the expected version is empty; against kOffered this same
         // plist would be refused like the older-version case.
         write_file(b / "Contents/Info.plist", info_plist("plomira-planner", "0.0.1"));
       },
       "", ExpectedBundle{.executable_name = "plomira-planner", .version = {}}},
      {"renamed executable",
       [](const fs::path& b) {
         // Both the plist and the file are renamed; the named-executable-missing case below
         // rewrites the plist alone and is refused.
         write_file(b / "Contents/Info.plist", info_plist("plomira-next", "0.1.5"));
         executable(b / "Contents/MacOS/plomira-next");
       },
       ""},

      {"empty", [](const fs::path& b) { fs::remove_all(b / "Contents"); },
       "the update's bundle has no Contents directory"},
      {"Contents is a link",
       [](const fs::path& b) {
         // The link points at a real folder by a relative target, yet the bundle is refused, so a
         // symlinked Contents counts as absent.
         fs::rename(b / "Contents", b / "Real");
         fs::create_directory_symlink("Real", b / "Contents");
       },
       "the update's bundle has no Contents directory"},
      {"no Info.plist", [](const fs::path& b) { fs::remove(b / "Contents/Info.plist"); },
       "the update's bundle has no readable Contents/Info.plist"},
      {"Info.plist not a property list",
       [](const fs::path& b) { write_file(b / "Contents/Info.plist", "<html>"); },
       "the update's bundle has no readable Contents/Info.plist"},
      {"Info.plist a list, not a dictionary",
       [](const fs::path& b) { write_file(b / "Contents/Info.plist", "<plist><array/></plist>"); },
       "the update's bundle has no readable Contents/Info.plist"},
      {"Info.plist is a link",
       [](const fs::path& b) {
         // The linked file is a valid plist, yet it is refused as unreadable because the entry
         // itself is a link.
         fs::rename(b / "Contents/Info.plist", b / "Contents/real.plist");
         fs::create_symlink("real.plist", b / "Contents/Info.plist");
       },
       "the update's bundle has no readable Contents/Info.plist"},
      {"executable missing",
       [](const fs::path& b) { fs::remove(b / "Contents/MacOS/plomira-planner"); },
       "the update's bundle has no executable file Contents/MacOS/plomira-planner"},
      {"executable not runnable",
       [](const fs::path& b) {
         // 0644 keeps the file present but drops every execute bit.
         fs::permissions(b / "Contents/MacOS/plomira-planner", fs::perms(0644));
       },
       "the update's bundle has no executable file Contents/MacOS/plomira-planner"},
      {"executable is a link",
       [](const fs::path& b) {
         // The link resolves to a runnable script, and the bundle is still refused.
         fs::rename(b / "Contents/MacOS/plomira-planner", b / "Contents/MacOS/real");
         fs::create_symlink("real", b / "Contents/MacOS/plomira-planner");
       },
       "the update's bundle has no executable file Contents/MacOS/plomira-planner"},
      {"executable is a directory",
       [](const fs::path& b) {
         // A folder with the executable's name replaces the file.
         fs::remove(b / "Contents/MacOS/plomira-planner");
         fs::create_directories(b / "Contents/MacOS/plomira-planner");
       },
       "the update's bundle has no executable file Contents/MacOS/plomira-planner"},
      {"named executable missing",
       [](const fs::path& b) {
         // The plist now names plomira-next while only plomira-planner exists, and the error
         // quotes the plist's name.
         write_file(b / "Contents/Info.plist", info_plist("plomira-next", "0.1.5"));
       },
       "the update's bundle has no executable file Contents/MacOS/plomira-next"},
      {"name leads elsewhere",
       [](const fs::path& b) {
         // Read from Contents/MacOS, this name would resolve to the real plomira-planner, yet it
         // is refused as a name, quoted in the error.
         write_file(b / "Contents/Info.plist", info_plist("../MacOS/plomira-planner", "0.1.5"));
       },
       "the update's bundle names no usable executable: \"../MacOS/plomira-planner\""},
      {"MacOS is a link",
       [](const fs::path& b) {
         // Every file below the linked MacOS folder is real, but the path passes through a link
         // and is refused.
         fs::rename(b / "Contents/MacOS", b / "Contents/Real");
         fs::create_directory_symlink("Real", b / "Contents/MacOS");
       },
       "the update's bundle has no executable file Contents/MacOS/plomira-planner"},
      {"older version",
       [](const fs::path& b) {
         write_file(b / "Contents/Info.plist", info_plist("plomira-planner", "0.1.3"));
       },
       "the update's bundle states version 0.1.3, the feed offered 0.1.5"},
      {"build metadata differs",
       [](const fs::path& b) {
         // Build metadata counts here: 0.1.5+2 is not accepted as 0.1.5.
         write_file(b / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5+2"));
       },
       "the update's bundle states version 0.1.5+2, the feed offered 0.1.5"},
      {"version is no version",
       [](const fs::path& b) {
         // Text that is no version at all gets the same mismatch message, with the raw text shown.
         write_file(b / "Contents/Info.plist", info_plist("plomira-planner", "latest"));
       },
       "the update's bundle states version latest, the feed offered 0.1.5"},
  };
  // Every case gets a fresh scratch folder, so no change leaks into the next case.
  for (const auto& [name, change, error, expected] : cases) {
    // Tags every failure below with the case name.
    SCOPED_TRACE(name);
    ScratchDir scratch;
    const auto bundle = scratch.path();
    write_file(bundle / "Contents/Info.plist", info_plist("plomira-planner", "0.1.5"));
    executable(bundle / "Contents/MacOS/plomira-planner");
    // The change runs after the sound bundle is complete, so it can remove, replace or relink any
    // part of it.
    change(bundle);

    auto checked = check_unpacked_bundle(bundle, expected);

    if (error.empty()) {
      // gtest evaluates the streamed text only on failure, so error() is read only when the check
      // failed.
      EXPECT_TRUE(checked) << checked.error().text;
    } else {
      // ASSERT ends the whole test here, because reading error() from an accepted result is not
      // possible.
      ASSERT_FALSE(checked);
      // Every refusal in the table is of the archive kind, whatever part of the bundle is wrong.
      EXPECT_EQ(checked.error().kind, UpdateError::Kind::archive);
      EXPECT_EQ(checked.error().text, error);
    }
  }
}

TEST(InfoPlist, ReadsXmlAndNothingElse) {
  ScratchDir scratch;
  const auto xml = scratch / "Info.plist";
  write_file(xml, info_plist("plomira-planner", "0.1.5"));
  const auto binary = scratch / "binary.plist";
  {
    // Builds the same two keys as the XML file, but in binary form, so only the format differs.
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string("plomira-planner"));
    plist_dict_set_item(dict, "CFBundleShortVersionString", plist_new_string("0.1.5"));
    char* data = nullptr;
    uint32_t length = 0;
    // plist_to_bin allocates the output with malloc; it is released with std::free, and the
    // dictionary with plist_free.
    plist_to_bin(dict, &data, &length);
    write_file(binary, std::string(data, length));
    std::free(data);
    plist_free(dict);
  }
  const auto info = read_info_plist(xml);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->executable, "plomira-planner");
  EXPECT_EQ(info->short_version, "0.1.5");
  // A binary property list is refused unread: libplist's binary reader can be made to abort.
  EXPECT_FALSE(read_info_plist(binary));
  // A version that is not a string reads as a text that matches no version.
  write_file(xml,
             "<plist><dict><key>CFBundleShortVersionString</key><integer>1</integer>"
             "<key>CFBundleExecutable</key><true/></dict></plist>");
  // Here the version is an integer and the executable is a boolean.
  const auto odd = read_info_plist(xml);
  ASSERT_TRUE(odd);
  // A non-string executable gives no name rather than a refusal of the whole file.
  EXPECT_EQ(odd->executable, std::nullopt);
  EXPECT_EQ(odd->short_version, "");
  // Too large to be an Info.plist, whatever it holds.
  write_file(xml, info_plist("plomira-planner", "0.1.5") + std::string(kMaxInfoPlistSize, ' '));
  // The padding alone is kMaxInfoPlistSize bytes, so the file is larger than the limit by the
  // length of the valid plist before it.
  EXPECT_FALSE(read_info_plist(xml));
  // A missing file also gives no value.
  EXPECT_FALSE(read_info_plist(scratch / "missing.plist"));
}

}  // namespace
}  // namespace plomira::update
