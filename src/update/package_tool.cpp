#include "update/package_tool.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/unique_fd.hpp"

namespace plomira::update {
namespace {

std::unexpected<UpdateError> failed(const std::string& what) {
  return update_error(UpdateError::Kind::io, what + ": " + std::strerror(errno));
}

// Waits for the process, whatever interrupts the wait.
int exit_status_of(pid_t process) {
  int status = 0;
  while (::waitpid(process, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_init(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

std::vector<std::string> package_tool_environment() {
  return {
      "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C.UTF-8",
      "DEBIAN_FRONTEND=noninteractive",     "APT_LISTCHANGES_FRONTEND=none",
      "APT_LISTBUGS_FRONTEND=none",
  };
}

UpdateResult<PackageToolRun> run_package_tool(std::span<const std::string> arguments,
                                              bool capture) {
  if (arguments.empty()) return update_error(UpdateError::Kind::config, "no tool to run");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const auto environment = package_tool_environment();
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  base::UniqueFd read_end, write_end;
  if (capture) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return failed("pipe");
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
  }
  SpawnSetup setup;
  // Every signal at its default and none blocked, whatever the installer had set up (it ignores
  // SIGPIPE and SIGXFSZ).
  sigset_t all, none;
  ::sigfillset(&all);
  ::sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
  ::posix_spawnattr_setsigmask(&setup.attributes, &none);
  ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (capture) {
    // What the caller reads is the output; the tool's complaints are told by the refusal instead.
    ::posix_spawn_file_actions_adddup2(&setup.actions, write_end.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    ::posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
  }
  ::posix_spawn_file_actions_addchdir_np(&setup.actions, "/");
  pid_t process = 0;
  if (const int error = ::posix_spawn(&process, argv[0], &setup.actions, &setup.attributes,
                                      argv.data(), envp.data());
      error != 0) {
    errno = error;
    return failed(arguments[0]);
  }
  write_end.reset();
  PackageToolRun run;
  bool too_long = false;
  if (capture) {
    char buffer[4096];
    while (true) {
      const ssize_t got = ::read(read_end.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // Read on to the end, so the tool never blocks on a full pipe, but keep only the bound.
      if (run.output.size() + static_cast<std::size_t>(got) > kMaxPackageToolOutput)
        too_long = true;
      else
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
  }
  run.status = exit_status_of(process);
  if (too_long)
    return update_error(UpdateError::Kind::archive, arguments[0] + " printed more than expected");
  return run;
}

}  // namespace plomira::update
