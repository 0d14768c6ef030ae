#include "backends/linux/pkexec_privileged_runner.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "install_fixture.hpp"

namespace plomira::backends::linux {
namespace {

using update::testing::read_file;
using update::testing::ScratchDir;
using update::testing::write_file;
using Reason = ports::PrivilegedFailure::Reason;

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

// The installer's input and pkexec's exit statuses, from a stand-in pkexec that notes what it was
// asked to run and what came on its standard input, and ends the way the real one does. The real
// one, on a real polkit, is exercised end to end.
TEST(PkexecPrivilegedRunnerTest, RunsTheProgramWithItsInputAndExitStatusesBecomeReasons) {
  const struct {
    const char* name;
    const char* ending;
    std::optional<Reason> reason;  // none: success
    int status;                    // a failure's exit status
  } cases[] = {
      {"ran", "exit 0", std::nullopt, 0},
      {"prompt dismissed", "exit 126", Reason::dismissed, -1},
      {"not authorised or no agent", "exit 127", Reason::refused, -1},
      {"program failed", "exit 1", Reason::failed, 1},
      {"program failed otherwise", "exit 13", Reason::failed, 13},
      {"killed", "kill -9 $$", Reason::failed, -1},
  };
  const std::string first = "header\n", second(300'000, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const auto pkexec = scratch.path() / "pkexec";
    const auto asked = scratch.path() / "asked";
    const auto input = scratch.path() / "input";
    // Like the real one, it has its say on both streams; none of it reaches the program's own.
    write_file(pkexec, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + asked.string() + "'\ncat > '" +
                           input.string() +
                           "'\necho 'Error executing command as another user' >&2\necho noise\n" +
                           c.ending + "\n");
    std::filesystem::permissions(pkexec, std::filesystem::perms(0755));

    PkexecPrivilegedRunner runner(pkexec);
    CapturedOutput output;
    const auto outcome = runner.run_as_administrator(
        {.program = "/opt/x/Plomira.app/Contents/MacOS/plomira-installer",
         .arguments = {"0.1.5", "a b"},
         .input = {std::as_bytes(std::span(first)), std::as_bytes(std::span(second))}});
    EXPECT_EQ(output.text(), "");

    EXPECT_EQ(read_file(asked), "/opt/x/Plomira.app/Contents/MacOS/plomira-installer|0.1.5|a b|");
    EXPECT_EQ(read_file(input), first + second);
    if (!c.reason) {
      EXPECT_TRUE(outcome.has_value());
    } else {
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().reason, *c.reason);
      if (c.reason == Reason::failed) {
        EXPECT_EQ(outcome.error().status, c.status);
      }
      EXPECT_FALSE(outcome.error().detail.empty());
    }
  }
}

// A prompt dismissed before the program ran: pkexec ends without reading what was meant for the
// program, and the writer neither blocks nor dies of a broken pipe.
TEST(PkexecPrivilegedRunnerTest, InputNobodyReadsEndsWithPkexecsStatus) {
  ScratchDir scratch;
  const auto pkexec = scratch.path() / "pkexec";
  write_file(pkexec, "#!/bin/sh\nexit 126\n");
  std::filesystem::permissions(pkexec, std::filesystem::perms(0755));
  const std::vector<std::byte> large(64 << 20, std::byte{'x'});

  PkexecPrivilegedRunner runner(pkexec);
  const auto outcome = runner.run_as_administrator(
      {.program = "/bin/true", .arguments = {}, .input = {std::span(large)}});

  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().reason, Reason::dismissed);
}

TEST(PkexecPrivilegedRunnerTest, MissingPkexecIsARefusal) {
  PkexecPrivilegedRunner runner("/nonexistent/pkexec");
  const auto outcome =
      runner.run_as_administrator({.program = "/bin/true", .arguments = {}, .input = {}});
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().reason, Reason::refused);
}

}  // namespace
}  // namespace plomira::backends::linux
