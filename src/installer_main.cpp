// plomira-installer VERSION: the administrator's half of an update, run by pkexec as root from the
// installed bundle's Contents/MacOS. Reads the signed release from its standard input (see
// update/install_request.hpp) and puts it in place of the bundle it belongs to (see
// update/privileged_install.hpp), or, for the Debian package's copy, has the package system
// install the signed package (see update/package_install.hpp). Built from the core alone: no
// desktop toolkit, no web engine.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "config/build_settings.hpp"
#include "update/download.hpp"
#include "update/executable_path.hpp"
#include "update/held_end_signals.hpp"
#include "update/install_request.hpp"
#include "update/installer_protocol.hpp"
#include "update/package_install.hpp"
#include "update/privileged_install.hpp"

namespace {

using plomira::update::UpdateError;

int fail(const UpdateError& error) {
  std::fprintf(stderr, "plomira-installer: %s\n", error.text.c_str());
  return plomira::update::installer_exit_status(error.kind);
}

// The path the installer was started by must name the very file that runs: the bundle is found
// from it.
bool names_the_running_file(const std::filesystem::path& path) {
  struct stat named {
  }, running{};
  return ::stat(path.c_str(), &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
         named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

// Raises the limit to `wanted` (both soft and hard: root may), else at least the soft one to the
// hard one, where the system withholds the right to raise hard limits.
void raise_limit(int resource, rlim_t wanted) {
  const rlimit raised{wanted, wanted};
  if (::setrlimit(resource, &raised) == 0) return;
  if (rlimit current{}; ::getrlimit(resource, &current) == 0) {
    current.rlim_cur = current.rlim_max;
    ::setrlimit(resource, &current);
  }
}

// pkexec hands root the caller's resource limits and ignored signals: a file-size limit would
// kill the unpacking half-way (SIGXFSZ) and leave root's folder beside the bundle, a memory limit
// would end it in bad_alloc. What the run needs is bounded by its own checks.
void lift_caller_limits() {
  for (const int resource : {RLIMIT_FSIZE, RLIMIT_AS, RLIMIT_DATA, RLIMIT_CPU})
    raise_limit(resource, RLIM_INFINITY);
  raise_limit(RLIMIT_NOFILE, 4096);
  // Failed writes report EFBIG and EPIPE instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

int run(int argc, char** argv) {
  namespace update = plomira::update;
  if (argc != 2)
    return fail({UpdateError::Kind::config, "usage: plomira-installer VERSION < request"});
  if (::geteuid() != 0)
    return fail({UpdateError::Kind::permission_denied, "runs only as the administrator"});
  const auto& installer = update::starting_executable_path();
  if (!installer) return fail(installer.error());
  if (!names_the_running_file(*installer))
    return fail({UpdateError::Kind::config, "was not started by its own path"});
  auto request = update::read_install_request(STDIN_FILENO, update::kMaxDownloadSize);
  if (!request) return fail(request.error());
  // A signal that would end the process while root's folder lies beside the bundle stops the
  // work instead; the folder goes, then the signal ends the process as the hold ends.
  const update::HeldEndSignals end_signals;
  // The package's copy is updated by the package system alone, whatever the request holds.
  const auto package = update::installed_package_of(*installer);
  if (!package) return fail(package.error());
  const update::PrivilegedInstall install{
      .installer = *installer,
      .public_key = plomira::config::build_settings().pubkey,
      .offered_version = argv[1],
      .stop_requested = [&end_signals] { return end_signals.arrived(); }};
  auto installed = *package ? update::install_package_as_administrator(*request, install, **package)
                            : update::install_as_administrator(*request, install);
  if (!installed) return fail(installed.error());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  lift_caller_limits();
  // Nothing from the environment may steer root: pkexec keeps a few variables, none are read.
  ::clearenv();
  ::umask(022);
  // Caught here, an exception still unwinds the stack: root's temporary folder goes with it.
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "plomira-installer: %s\n", error.what());  // allocates nothing
  } catch (...) {
    std::fputs("plomira-installer: unexpected failure\n", stderr);
  }
  return plomira::update::installer_exit_status(UpdateError::Kind::io);
}
