/*
 * Starts programs with posix_spawn and waits for them to end. start_process builds a
 * null-terminated argument array and a spawn attribute that resets every signal to its default
 * with none blocked. Its file actions redirect standard input and can send both output streams to
 * /dev/null. It then spawns by the exact path or by a search of PATH. wait_for_exit reaps the
 * process with waitpid and turns its status into an exit code.
 */
#include "base/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

extern char** environ;

namespace plomira::base {

std::expected<pid_t, int> start_process(const std::filesystem::path& program,
                                        std::span<const std::string> arguments,
                                        ProgramLookup lookup, ChildOutput output,
                                        int standard_input) {
  // The pointers refer into the strings of `arguments`, so those must outlive the spawn call.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The array ends with a null pointer, as posix_spawn requires.
  argv.push_back(nullptr);
  // The new program starts with every signal at its default and none blocked, whatever this
  // process's threads and libraries had set up.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (standard_input >= 0)
    ::posix_spawn_file_actions_adddup2(&actions, standard_input, STDIN_FILENO);
  if (output == ChildOutput::discarded) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t process = 0;
  const int error =
      lookup == ProgramLookup::search_path
          ? ::posix_spawnp(&process, program.c_str(), &actions, &attributes, argv.data(), environ)
          : ::posix_spawn(&process, program.c_str(), &actions, &attributes, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number itself rather than setting errno, and that number is
  // passed on unchanged.
  if (error != 0) return std::unexpected(error);
  return process;
}

int wait_for_exit(pid_t process) {
  int status = 0;
  while (::waitpid(process, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace plomira::base
