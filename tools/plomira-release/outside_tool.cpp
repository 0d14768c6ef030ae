/*
 * Starts outside programs with posix_spawnp, which looks arguments[0] up on the search path and
 * passes the arguments with no shell, then waits for them. run_outside_tool can send the child's
 * standard output to a file it opens and truncates; outside_tool_output sends it into a pipe and
 * collects it. Both go through start, which sets the working directory and the output redirection
 * as spawn file actions, and finish, which reaps the child and turns how it ended into a reason.
 */
#include "outside_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/unique_fd.hpp"

// The child is given this process's environment.
extern char** environ;

namespace plomira::release_tool {
namespace {

// Starts the tool with its standard output on `output_fd` (-1: ours). The process id, or the
// reason it did not start.
std::expected<pid_t, std::string> start(std::span<const std::string> arguments,
                                        const std::filesystem::path& directory, int output_fd) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // Only the copy on descriptor 1 survives exec; the original was opened close-on-exec.
  if (output_fd >= 0) ::posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  pid_t process = 0;
  const int error = ::posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(arguments[0] + ": " + std::strerror(error));
  return process;
}

std::string finish(pid_t process, const std::string& name) {
  int status = 0;
  // Retried on interruption by a signal; any other wait failure becomes the reason.
  while (::waitpid(process, &status, 0) < 0) {
    if (errno != EINTR) return name + ": " + std::strerror(errno);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFEXITED(status)) return name + " ended with status " + std::to_string(WEXITSTATUS(status));
  return name + " ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

std::string run_outside_tool(std::span<const std::string> arguments, const OutsideTool& how) {
  base::UniqueFd output;
  if (!how.output.empty()) {
    output.reset(::open(how.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!output) return how.output.string() + ": " + std::strerror(errno);
  }
  auto process = start(arguments, how.directory, output ? output.get() : -1);
  if (!process) return process.error();
  return finish(*process, arguments[0]);
}

std::expected<std::string, std::string> outside_tool_output(std::span<const std::string> arguments,
                                                            const OutsideTool& how) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  base::UniqueFd read_end(ends[0]);
  base::UniqueFd write_end(ends[1]);
  auto process = start(arguments, how.directory, write_end.get());
  // Our write end must close before reading, or read would never see end of file once the child
  // exits.
  write_end.reset();
  if (!process) return std::unexpected(process.error());
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  // Waited for only after end of file, so a child filling the pipe is never left blocked.
  if (auto failed = finish(*process, arguments[0]); !failed.empty()) return std::unexpected(failed);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace plomira::release_tool
