/*
 * Runs a shell command as root by starting pkexec on /bin/sh -c, waiting for it and turning its
 * exit status into success or a reason.
 */
#include "platform/gtk/pkexec_privileged_runner.hpp"

#include <cstring>
#include <vector>

#include "update/child_process.hpp"

namespace plomira::platform::gtk {
namespace {

constexpr const char* pkexec_path = "/usr/bin/pkexec";
// pkexec's own statuses: the prompt was dismissed, or the password was not accepted.
constexpr int prompt_dismissed = 126;
constexpr int not_authorized = 127;

}  // namespace

std::expected<void, std::string> PkexecPrivilegedRunner::run_as_administrator(
    const std::string& shell_command) {
  // The whole command is a single argument for sh to parse; argv[0] is pkexec.
  const std::vector<std::string> arguments = {"pkexec", "/bin/sh", "-c", shell_command};
  auto process = update::start_process(pkexec_path, arguments);
  if (!process)
    return std::unexpected(std::string("cannot start pkexec: ") + std::strerror(process.error()));
  switch (const int status = update::wait_for_exit(*process)) {
    case 0:
      return {};
    case prompt_dismissed:
      return std::unexpected(std::string("cancelled"));
    case not_authorized:
      return std::unexpected(std::string("refused"));
    default:
      // Example: status 2 reads "the command failed with status 2".
      return std::unexpected("the command failed with status " + std::to_string(status));
  }
}

}  // namespace plomira::platform::gtk
