#include "platform/linux/pkexec_privileged_runner.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "install_fixture.hpp"

namespace plomira::platform::linux_os {
namespace {

using update::testing::read_file;
using update::testing::ScratchDir;
using update::testing::write_file;
using Reason = PrivilegedFailure::Reason;

// pkexec's exit statuses, from a stand-in pkexec that notes what it was asked to run and ends the
// way the real one does. The real one, on a real polkit, is exercised end to end.
TEST(PkexecPrivilegedRunnerTest, ExitStatusesBecomeReasons) {
  const struct {
    const char* name;
    const char* ending;
    std::optional<Reason> reason;  // none: success
  } cases[] = {
      {"ran", "exit 0", std::nullopt},
      {"prompt dismissed", "exit 126", Reason::dismissed},
      {"not authorised or no agent", "exit 127", Reason::refused},
      {"command failed", "exit 1", Reason::failed},
      {"command failed otherwise", "exit 3", Reason::failed},
      {"killed", "kill -9 $$", Reason::failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const auto pkexec = scratch.path() / "pkexec";
    const auto asked = scratch.path() / "asked";
    write_file(pkexec,
               "#!/bin/sh\nprintf '%s|' \"$@\" > '" + asked.string() + "'\n" + c.ending + "\n");
    std::filesystem::permissions(pkexec, std::filesystem::perms(0755));

    PkexecPrivilegedRunner runner(pkexec);
    const auto outcome = runner.run_as_administrator("/bin/true 'a b'");

    EXPECT_EQ(read_file(asked), "/bin/sh|-c|/bin/true 'a b'|");
    if (!c.reason) {
      EXPECT_TRUE(outcome.has_value());
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().reason, *c.reason);
      EXPECT_FALSE(outcome.error().detail.empty());
    }
  }
}

TEST(PkexecPrivilegedRunnerTest, MissingPkexecIsARefusal) {
  PkexecPrivilegedRunner runner("/nonexistent/pkexec");
  const auto outcome = runner.run_as_administrator("/bin/true");
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().reason, Reason::refused);
}

}  // namespace
}  // namespace plomira::platform::linux_os
