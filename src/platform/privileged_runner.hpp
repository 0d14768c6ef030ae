#pragma once
#include <expected>
#include <string>

namespace plomira::platform {

// Why a command run with administrator rights did not succeed.
struct PrivilegedFailure {
  enum class Reason {
    dismissed,  // the user closed the administrator prompt
    refused,    // the command never ran: not authorised, or no prompt could be had
    failed,     // the command ran with administrator rights and failed
  };
  Reason reason;
  std::string detail;  // a short description for a log
};

// Runs one shell command with administrator rights (pkexec on Linux, an AppleScript
// "with administrator privileges" on macOS). Blocks the calling thread until the command ends.
class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;
  virtual std::expected<void, PrivilegedFailure> run_as_administrator(
      const std::string& shell_command) = 0;
};

}  // namespace plomira::platform
