// plomira-installer VERSION: the administrator's half of an update, run by pkexec as root from the
// installed bundle's Contents/MacOS. Reads the signed release from its standard input (see
// update/install_request.hpp) and puts it in place of the bundle it belongs to (see
// update/privileged_install.hpp). Built from the core alone: no desktop toolkit, no web engine.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/build_settings.hpp"
#include "update/download.hpp"
#include "update/executable_path.hpp"
#include "update/install_request.hpp"
#include "update/installer_protocol.hpp"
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

}  // namespace

int main(int argc, char** argv) {
  namespace update = plomira::update;
  // Nothing from the environment may steer root: pkexec keeps a few variables, none are read.
  ::clearenv();
  ::umask(022);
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
  auto installed = update::install_as_administrator(
      *request, {.installer = *installer,
                 .public_key = plomira::config::build_settings().pubkey,
                 .offered_version = argv[1]});
  if (!installed) return fail(installed.error());
  return 0;
}
