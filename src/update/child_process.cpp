/*
 * Starts a program with posix_spawn or posix_spawnp, passing it this process's environment, and
 * waits for it. start_process returns the child's pid or the spawn error number, and wait_for_exit
 * turns that pid into an exit status.
 */
#include "update/child_process.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace plomira::update {

std::expected<pid_t, int> start_process(const std::filesystem::path& program,
                                        std::span<const std::string> arguments,
                                        ProgramLookup lookup) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers stay valid only while `arguments` lives; arguments' first element becomes
  // argv[0], and none is added.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t process = 0;
  const int error =
      lookup == ProgramLookup::search_path
          ? ::posix_spawnp(&process, program.c_str(), nullptr, nullptr, argv.data(), environ)
          : ::posix_spawn(&process, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn reports failure through its return value, not errno.
  if (error != 0) return std::unexpected(error);
  return process;
}

int wait_for_exit(pid_t process) {
  int status = 0;
  while (::waitpid(process, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal also gives -1, the same value as a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plomira::update
