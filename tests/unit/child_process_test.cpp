#include "base/child_process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace plomira::base {
namespace {

// Runs `sh -c command` with this process's standard output and error pointing at one temporary
// file for the duration; returns its exit status and what landed in the file.
std::pair<int, std::string> run_capturing(const std::string& command, ChildOutput output) {
  std::fflush(nullptr);
  std::FILE* file = std::tmpfile();
  const int saved_out = ::dup(STDOUT_FILENO), saved_err = ::dup(STDERR_FILENO);
  ::dup2(::fileno(file), STDOUT_FILENO);
  ::dup2(::fileno(file), STDERR_FILENO);
  const std::vector<std::string> arguments = {"sh", "-c", command};
  auto process = start_process("/bin/sh", arguments, ProgramLookup::exact_path, output);
  const int status = process ? wait_for_exit(*process) : -2;
  ::dup2(saved_out, STDOUT_FILENO);
  ::dup2(saved_err, STDERR_FILENO);
  ::close(saved_out);
  ::close(saved_err);
  std::string text;
  std::rewind(file);
  char buffer[256];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    text.append(buffer, got);
  std::fclose(file);
  return {status, text};
}

TEST(ChildProcess, DiscardedOutputWritesNothingAndKeepsTheExitStatus) {
  struct Case {
    ChildOutput output;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {ChildOutput::inherited, 3, "out\nerr\n"},
      {ChildOutput::discarded, 3, ""},
  };
  for (const auto& [output, status, text] : cases) {
    const auto [got_status, got_text] = run_capturing("echo out; echo err >&2; exit 3", output);
    EXPECT_EQ(got_status, status);
    EXPECT_EQ(got_text, text);
  }
}

}  // namespace
}  // namespace plomira::base
