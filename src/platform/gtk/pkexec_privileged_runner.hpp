#pragma once
#include "platform/privileged_runner.hpp"

namespace plomira::platform::gtk {

// Runs the command as root through pkexec, which asks the desktop's authentication agent (or the
// terminal) for an administrator's password. Blocks only the calling thread, never the window.
// pkexec clears the environment and changes directory, so the command must name every program and
// path absolutely.
class PkexecPrivilegedRunner final : public PrivilegedRunner {
 public:
  std::expected<void, std::string> run_as_administrator(const std::string& shell_command) override;
};

}  // namespace plomira::platform::gtk
