#pragma once
#include <expected>
#include <string>

namespace plomira::platform {

// Runs one shell command with administrator rights (pkexec on Linux, an AppleScript
// "with administrator privileges" on macOS). Blocks the calling thread until the command ends.
class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;
  // The error carries a short description: cancelled, refused, or the command's failure.
  virtual std::expected<void, std::string> run_as_administrator(
      const std::string& shell_command) = 0;
};

}  // namespace plomira::platform
