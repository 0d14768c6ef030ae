#include "platform/linux/pkexec_privileged_runner.hpp"

#include <cstring>
#include <vector>

#include "base/child_process.hpp"

namespace plomira::platform::linux_os {
namespace {

using Reason = PrivilegedFailure::Reason;

// pkexec's own statuses.
constexpr int prompt_dismissed = 126;
constexpr int not_authorised_or_failed = 127;  // also: no polkit daemon, no agent to ask with

}  // namespace

std::expected<void, PrivilegedFailure> PkexecPrivilegedRunner::run_as_administrator(
    const std::string& shell_command) {
  const std::vector<std::string> arguments = {"pkexec", "/bin/sh", "-c", shell_command};
  // pkexec and the command print their own complaints; the outcome is the exit status alone.
  auto process = base::start_process(pkexec_, arguments, base::ProgramLookup::exact_path,
                                     base::ChildOutput::discarded);
  if (!process)
    return std::unexpected(PrivilegedFailure{
        Reason::refused, std::string("cannot start pkexec: ") + std::strerror(process.error())});
  switch (const int status = base::wait_for_exit(*process)) {
    case 0:
      return {};
    case prompt_dismissed:
      return std::unexpected(PrivilegedFailure{Reason::dismissed, "the prompt was dismissed"});
    case not_authorised_or_failed:
      return std::unexpected(
          PrivilegedFailure{Reason::refused, "not authorised, or pkexec could not ask"});
    case -1:
      return std::unexpected(PrivilegedFailure{Reason::failed, "pkexec ended by a signal"});
    default:
      return std::unexpected(PrivilegedFailure{
          Reason::failed, "the command failed with status " + std::to_string(status)});
  }
}

}  // namespace plomira::platform::linux_os
