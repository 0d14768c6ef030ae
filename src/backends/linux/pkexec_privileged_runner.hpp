#pragma once
#include <filesystem>

#include "ports/privileged_runner.hpp"

namespace plomira::backends::linux {

// Runs the program as root through pkexec, which asks the desktop's authentication agent (or the
// terminal) for an administrator's password. Blocks only the calling thread, never the window.
// pkexec clears the environment and changes directory, and picks the polkit action whose
// "org.freedesktop.policykit.exec.path" names the program (so the prompt says what is asked);
// without one its generic action asks to run the program as the super user. pkexec ends with 126
// when the prompt was dismissed and with 127 when it was not authorised or could not ask; the
// program itself must therefore end with other statuses when it fails.
class PkexecPrivilegedRunner final : public ports::PrivilegedRunner {
 public:
  explicit PkexecPrivilegedRunner(std::filesystem::path pkexec = "/usr/bin/pkexec")
      : pkexec_(std::move(pkexec)) {}
  std::expected<void, ports::PrivilegedFailure> run_as_administrator(
      const ports::PrivilegedCommand& command) override;

 private:
  std::filesystem::path pkexec_;
};

}  // namespace plomira::backends::linux
