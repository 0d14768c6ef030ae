#include "backends/linux/pkexec_privileged_runner.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/child_process.hpp"
#include "base/unique_fd.hpp"

namespace plomira::backends::linux {
namespace {

using Reason = ports::PrivilegedFailure::Reason;

// pkexec's own statuses.
constexpr int prompt_dismissed = 126;
constexpr int not_authorised_or_failed = 127;  // also: no polkit daemon, no agent to ask with

// Writes every piece; stops quietly when the reader has gone (pkexec ended before it ran the
// program, or the program stopped reading): its exit status tells what happened.
void write_input(int socket, const std::vector<std::span<const std::byte>>& input) {
  for (auto piece : input) {
    while (!piece.empty()) {
      // A socket rather than a pipe: a reader that is gone is an error here, never a SIGPIPE.
      const ssize_t sent = ::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return;
      }
      piece = piece.subspan(static_cast<std::size_t>(sent));
    }
  }
}

}  // namespace

std::expected<void, ports::PrivilegedFailure> PkexecPrivilegedRunner::run_as_administrator(
    const ports::PrivilegedCommand& command) {
  std::vector<std::string> arguments = {"pkexec", command.program.string()};
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return std::unexpected(ports::PrivilegedFailure{
        Reason::refused, std::string("cannot make the input channel: ") + std::strerror(errno)});
  base::UniqueFd ours(ends[0]);
  base::UniqueFd theirs(ends[1]);
  ::shutdown(ours.get(), SHUT_RD);
  // pkexec and the program print their own complaints; the outcome is the exit status alone.
  auto process = base::start_process(pkexec_, arguments, base::ProgramLookup::exact_path,
                                     base::ChildOutput::discarded, theirs.get());
  theirs.reset();
  if (!process)
    return std::unexpected(ports::PrivilegedFailure{
        Reason::refused, std::string("cannot start pkexec: ") + std::strerror(process.error())});
  write_input(ours.get(), command.input);
  ours.reset();
  switch (const int status = base::wait_for_exit(*process)) {
    case 0:
      return {};
    case prompt_dismissed:
      return std::unexpected(
          ports::PrivilegedFailure{Reason::dismissed, "the prompt was dismissed"});
    case not_authorised_or_failed:
      return std::unexpected(
          ports::PrivilegedFailure{Reason::refused, "not authorised, or pkexec could not ask"});
    case -1:
      return std::unexpected(
          ports::PrivilegedFailure{Reason::failed, "pkexec ended by a signal", -1});
    default:
      return std::unexpected(ports::PrivilegedFailure{
          Reason::failed, "the program failed with status " + std::to_string(status), status});
  }
}

}  // namespace plomira::backends::linux

namespace plomira::ports {

std::unique_ptr<ports::PrivilegedRunner> create_privileged_runner() {
  return std::make_unique<backends::linux::PkexecPrivilegedRunner>();
}

}  // namespace plomira::ports
