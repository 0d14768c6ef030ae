#include "platform/linux/pkexec_privileged_runner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "install_fixture.hpp"

namespace plomira::platform::linux_os {
namespace {

using update::testing::read_file;
using update::testing::ScratchDir;
using update::testing::write_file;
using Reason = PrivilegedFailure::Reason;

// Points this process's standard output and error at a temporary file while it lives; `text()`
// is what was written there.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()), out_(::dup(STDOUT_FILENO)), err_(::dup(STDERR_FILENO)) {
    std::fflush(nullptr);
    ::dup2(::fileno(file_), STDOUT_FILENO);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~CapturedOutput() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string text;
    std::rewind(file_);
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
      text.append(buffer, got);
    return text;
  }

 private:
  void restore() {
    if (out_ < 0) return;
    std::fflush(nullptr);
    ::dup2(out_, STDOUT_FILENO);
    ::dup2(err_, STDERR_FILENO);
    ::close(out_);
    ::close(err_);
    out_ = err_ = -1;
  }
  std::FILE* file_;
  int out_, err_;
};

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
    // Like the real one, it has its say on both streams; none of it reaches the program's own.
    write_file(pkexec, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + asked.string() +
                           "'\necho 'Error executing command as another user' >&2\necho noise\n" +
                           c.ending + "\n");
    std::filesystem::permissions(pkexec, std::filesystem::perms(0755));

    PkexecPrivilegedRunner runner(pkexec);
    CapturedOutput output;
    const auto outcome = runner.run_as_administrator("/bin/true 'a b'");
    EXPECT_EQ(output.text(), "");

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
