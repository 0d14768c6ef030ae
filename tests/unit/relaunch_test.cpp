/*
 * Tests how an update starts the program again. relaunch_program picks the executable to start
 * from the bundle's XML Info.plist. start_relaunch starts it with the old arguments, and relaunch
 * ends the calling process with status zero. The fixture fills a scratch Contents/MacOS with shell
 * scripts that record their own name and arguments in the file named by PLOMIRA_RELAUNCH_RECORD,
 * and recorded() waits for that file and splits it back into fields. plist_naming builds
 * Info.plist texts, in XML or binary form, around a chosen CFBundleExecutable value.
 */
#include "update/relaunch.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "install_fixture.hpp"

namespace plomira::update {
namespace {

using namespace testing;

enum class PlistFormat { xml, binary };

// plist_dict_set_item takes ownership of value, so plist_free on the dict also frees it. A null
// value leaves CFBundleExecutable out, which is the "key missing" case. Each serialized buffer is
// released with the free function that matches its format.
std::string plist_naming(plist_t value, PlistFormat format) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("nl.plomira.planner"));
  if (value != nullptr) plist_dict_set_item(dict, "CFBundleExecutable", value);
  char* data = nullptr;
  uint32_t length = 0;
  std::string text;
  if (format == PlistFormat::xml) {
    plist_to_xml(dict, &data, &length);
    text.assign(data, length);
    plist_to_xml_free(data);
  } else {
    plist_to_bin(dict, &data, &length);
    text.assign(data, length);
    plist_to_bin_free(data);
  }
  plist_free(dict);
  return text;
}

// A bundle whose executables write their own name and arguments, NUL-separated, to the file named
// by PLOMIRA_RELAUNCH_RECORD.
class RelaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    macos_ = scratch_ / "Plomira.app/Contents/MacOS";
    fs::create_directories(macos_);
    for (const char* name : {"plomira-planner", "plomira-next"}) {
      write_file(
          macos_ / name,
          "#!/bin/sh\n"
          "{ printf '%s\\0' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
          "> \"$PLOMIRA_RELAUNCH_RECORD.part\" && mv \"$PLOMIRA_RELAUNCH_RECORD.part\" "
          "\"$PLOMIRA_RELAUNCH_RECORD\"\n");
      fs::permissions(macos_ / name, fs::perms(0755));
    }
    ::setenv("PLOMIRA_RELAUNCH_RECORD", record_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("PLOMIRA_RELAUNCH_RECORD"); }

  fs::path info_plist() const { return macos_.parent_path() / "Info.plist"; }

  // The started program's name and arguments, once it has written them.
  std::vector<std::string> recorded() const {
    // Polls up to 500 times at 10 ms, about five seconds, then reads whatever is there.
    for (int i = 0; i < 500 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> fields;
    std::string text = read_file(record_);
    // Every field is ended by a NUL, so splitting at each NUL yields all of them, empty arguments
    // included. Any text after the last NUL is dropped.
    for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
         start = end + 1)
      fields.push_back(text.substr(start, end - start));
    return fields;
  }

  ScratchDir scratch_;
  fs::path macos_;
  fs::path record_ = scratch_ / "record";
};

TEST_F(RelaunchTest, ProgramIsTheExecutableThePlistNamesWhenItIsAPlainFileName) {
  struct Case {
    const char* name;
    std::optional<std::string> plist;  // nothing: no Info.plist at all
    const char* expected;
  };
  const Case cases[] = {
      {"xml plist", plist_naming(plist_new_string("plomira-next"), PlistFormat::xml),
       "plomira-next"},
      // Refused unread: libplist's binary reader can be made to abort the process.
      {"binary plist", plist_naming(plist_new_string("plomira-next"), PlistFormat::binary),
       "plomira-planner"},
      {"plist missing", std::nullopt, "plomira-planner"},
      {"plist unreadable", "<?xml version=\"1.0\"?><plist><dict><key>", "plomira-planner"},
      {"key missing", plist_naming(nullptr, PlistFormat::xml), "plomira-planner"},
      {"key not a string", plist_naming(plist_new_uint(7), PlistFormat::xml), "plomira-planner"},
      {"name climbs out", plist_naming(plist_new_string("../../../bin/sh"), PlistFormat::xml),
       "plomira-planner"},
      {"name with a directory",
       plist_naming(plist_new_string("sub/plomira-next"), PlistFormat::xml), "plomira-planner"},
      {"name is a dot-dot", plist_naming(plist_new_string(".."), PlistFormat::xml),
       "plomira-planner"},
  };
  for (const auto& [name, plist, expected] : cases) {
    SCOPED_TRACE(name);
    // Removed before each case, so a case with no plist really has none and no earlier case leaks
    // into it.
    fs::remove(info_plist());
    if (plist) write_file(info_plist(), *plist);
    // Only an XML plist that names a plain file name is followed. Every other case falls back to
    // the executable that was passed in.
    EXPECT_EQ(relaunch_program(macos_ / "plomira-planner"), macos_ / expected);
  }
  // Outside a Contents/MacOS directory the executable itself is started, whatever lies around it.
  write_file(scratch_ / "Info.plist",
             plist_naming(plist_new_string("plomira-next"), PlistFormat::xml));
  EXPECT_EQ(relaunch_program(scratch_ / "MacOS/plomira-planner"),
            scratch_ / "MacOS/plomira-planner");
}

TEST_F(RelaunchTest, StartsTheNewExecutableWithTheOldArgumentsMinusTheFirst) {
  write_file(info_plist(), plist_naming(plist_new_string("plomira-next"), PlistFormat::xml));
  const std::vector<std::string> arguments = {"/old/path/plomira-planner", "--flag", "two words",
                                              ""};

  // The plist names plomira-next, so that script is started. The record shows its own name where
  // the old first argument stood, and the remaining arguments are kept unchanged, including the
  // space inside one and the empty last one.
  ASSERT_TRUE(start_relaunch(macos_ / "plomira-planner", arguments));

  EXPECT_EQ(recorded(), (std::vector<std::string>{"plomira-next", "--flag", "two words", ""}));
}

TEST_F(RelaunchTest, WithoutPlistTheOldPathIsStarted) {
  ASSERT_TRUE(
      start_relaunch(macos_ / "plomira-planner", std::vector<std::string>{"plomira-planner", "x"}));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"plomira-planner", "x"}));
}

TEST_F(RelaunchTest, ProcessEndsWithStatusZeroWhenNothingCanBeStartedOrTheStartingPathIsUnknown) {
  write_file(info_plist(), plist_naming(plist_new_string("missing-executable"), PlistFormat::xml));
  const std::vector<UpdateResult<fs::path>> starting_paths = {
      macos_ / "plomira-planner",
      std::unexpected(
          UpdateError{UpdateError::Kind::io, "symbolic link found in the executable's path"}),
  };
  for (const auto& starting_path : starting_paths) {
    // The plist names an executable that does not exist, and the second starting path is an error.
    // In the child, relaunch must end the process itself in both cases, and the parent checks that
    // it exited with status 0.
    const pid_t child = ::fork();
    if (child == 0) relaunch(starting_path, std::vector<std::string>{"plomira-planner"});
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // The record file is absent, so neither attempt started a script.
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
}  // namespace plomira::update
