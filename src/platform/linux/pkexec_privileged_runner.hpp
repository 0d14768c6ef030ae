#pragma once
#include <filesystem>

#include "platform/privileged_runner.hpp"

namespace plomira::platform::linux_os {

// Runs the command as root through pkexec, which asks the desktop's authentication agent (or the
// terminal) for an administrator's password. Blocks only the calling thread, never the window.
// pkexec clears the environment and changes directory, so the command must name every program and
// path absolutely. pkexec ends with 126 when the prompt was dismissed and with 127 when it was not
// authorised or could not ask; the command itself must therefore end with another status when it
// fails (the swap command ends with 1).
class PkexecPrivilegedRunner final : public PrivilegedRunner {
 public:
  explicit PkexecPrivilegedRunner(std::filesystem::path pkexec = "/usr/bin/pkexec")
      : pkexec_(std::move(pkexec)) {}
  std::expected<void, PrivilegedFailure> run_as_administrator(
      const std::string& shell_command) override;

 private:
  std::filesystem::path pkexec_;
};

}  // namespace plomira::platform::linux_os
