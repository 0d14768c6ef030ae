/*
 * Installs a signed Debian package as root. install_package_as_administrator checks the signature,
 * the installer's ownership and dpkg's record, then writes the package into a fresh folder. It
 * compares that file's own fields with the package name, the system architecture and the offered
 * version before apt-get is run on the file. dpkg-query is asked for the package's state twice:
 * before the install, to learn the version to beat, and after it, to confirm the offered version
 * is configured. installed_package_of separately finds which package a bundle came from by reading
 * its root-only marker.
 */
#include "update/package_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "base/debian_version.hpp"
#include "base/semver.hpp"
#include "base/unique_fd.hpp"
#include "update/bundle_kind.hpp"
#include "update/executable_path.hpp"
#include "update/minisign.hpp"
#include "update/package_fields.hpp"
#include "update/package_tool.hpp"
#include "update/root_only_path.hpp"
#include "update/temp_dir.hpp"

namespace plomira::update {
namespace {

namespace fs = std::filesystem;

// This prefix both names the new folder and selects which leftovers are removed, so the two uses
// stay the same.
constexpr std::string_view kFolderPrefix = "plomira_package";
// apt-get takes a file argument for a package file only by this ending.
constexpr std::string_view kPackageFileName = "update.deb";

std::unexpected<UpdateError> refused(UpdateError::Kind kind, std::string text) {
  return update_error(kind, std::move(text));
}

// One package tool's standard output, less the final line break; refused unless it ends with 0.
UpdateResult<std::string> output_of(const std::vector<std::string>& command) {
  auto run = run_package_tool(command, true);
  if (!run) return std::unexpected(run.error());
  if (run->status != 0)
    return refused(
        UpdateError::Kind::config,
        command[0] + " " + command[1] + " ended with status " + std::to_string(run->status));
  // Only one final line break is dropped, so "amd64\n" becomes "amd64"; inner line breaks stay for
  // the caller to split.
  if (run->output.ends_with('\n')) run->output.pop_back();
  return std::move(run->output);
}

// What dpkg has of the package: its status letters and version.
struct InstalledState {
  std::string status;  // "ii " when installed and configured
  std::string version;
};

// With the final break gone, "ii \n1.2.3\n" splits at the first break into status "ii " and
// version "1.2.3". A package dpkg does not know makes dpkg-query end nonzero, which output_of
// refuses.
UpdateResult<InstalledState> installed_state(std::string_view package) {
  auto text =
      output_of({std::string(kDpkgQuery), "--show",
                 "--showformat=${db:Status-Abbrev}\\n${Version}\\n", "--", std::string(package)});
  if (!text) return std::unexpected(text.error());
  const auto line = text->find('\n');
  if (line == std::string::npos)
    return refused(UpdateError::Kind::config,
                   "dpkg states nothing readable of " + std::string(package));
  return InstalledState{text->substr(0, line), text->substr(line + 1)};
}

constexpr std::string_view kConfigured = "ii ";

// The installer is one of the package's files in dpkg's record.
UpdateResult<void> check_owned_by(const fs::path& installer, std::string_view package) {
  auto owner = output_of({std::string(kDpkgQuery), "--search", "--", installer.string()});
  if (!owner) return std::unexpected(owner.error());
  // The answer must be exactly this one line. Another package's name, several owners or several
  // lines all differ from it and are refused.
  if (*owner != std::string(package) + ": " + installer.string())
    return refused(UpdateError::Kind::config,
                   installer.string() + " is no file of the package " + std::string(package));
  return {};
}

// Writes the package into its folder, a new file only root may read.
UpdateResult<fs::path> write_package(const fs::path& folder, std::span<const std::byte> bytes) {
  fs::path file = folder / kPackageFileName;
  base::UniqueFd out(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return refused(UpdateError::Kind::io, file.string() + ": " + std::strerror(errno));
  // write may take fewer bytes than asked, so the loop goes on from `done`. It retries an
  // interrupted call and treats zero bytes written as a failure so it cannot spin.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(out.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0)
      return refused(UpdateError::Kind::io, file.string() + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(out.get()) != 0)
    return refused(UpdateError::Kind::io, file.string() + ": " + std::strerror(errno));
  return file;
}

// Whether dpkg ranks version `a` above `b`.
UpdateResult<bool> is_newer_package_version(const std::string& a, const std::string& b) {
  auto run = run_package_tool(
      std::vector<std::string>{std::string(kDpkg), "--compare-versions", a, "gt", b}, true);
  if (!run) return std::unexpected(run.error());
  // dpkg --compare-versions ends 0 when the relation holds and 1 when it does not; any other
  // status is refused. For a "1.3.0" and b "1.2.0" it ends 0, giving true.
  if (run->status != 0 && run->status != 1)
    return refused(UpdateError::Kind::archive, "dpkg cannot compare " + a + " with " + b);
  return run->status == 0;
}

}  // namespace

UpdateResult<std::optional<std::string>> installed_package_of(const fs::path& installer) {
  auto bundle = bundle_path_from_executable(installer);
  if (!bundle) return std::unexpected(bundle.error());
  const auto marker = package_marker_path(*bundle);
  std::error_code error;
  // symlink_status does not follow a link, so a link used as the marker still counts as present. A
  // marker whose status cannot be read counts as absent.
  if (!fs::exists(fs::symlink_status(marker, error))) return std::optional<std::string>();
  // A marker anyone else could have put there decides nothing: the update stops.
  if (auto trusted = check_only_root_can_change(marker); !trusted)
    return std::unexpected(trusted.error());
  return read_package_marker(*bundle);
}

UpdateResult<void> install_package_as_administrator(const InstallRequest& request,
                                                    const PrivilegedInstall& install,
                                                    std::string_view package) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(request.archive.data()),
                               request.archive.size());
  if (auto verified = verify_update_signature(bytes, request.signature, install.public_key);
      !verified)
    return verified;

  if (auto trusted = check_only_root_can_change(install.installer); !trusted) return trusted;
  if (auto owned = check_owned_by(install.installer, package); !owned) return owned;
  auto installed = installed_state(package);
  if (!installed) return std::unexpected(installed.error());
  // Any status other than "ii ", such as a half-configured package's, is refused before anything
  // is written.
  if (installed->status != kConfigured)
    return refused(UpdateError::Kind::config, std::string(package) + " is not installed and " +
                                                  "configured (" + installed->status + ")");
  const auto offered = base::parse_semver(install.offered_version);
  if (!offered)
    return refused(UpdateError::Kind::config, "the offered version " + install.offered_version +
                                                  " is no version: " + offered.error());
  // This Debian form is what the package's Version field and, after the install, dpkg's record
  // must equal.
  const auto offered_debian = base::debian_version(*offered);
  if (!offered_debian)
    return refused(UpdateError::Kind::config, "the offered version " + install.offered_version +
                                                  " has no Debian form: " + offered_debian.error());
  // The system's own word, such as "amd64", is what the package's Architecture field must equal.
  auto architecture = output_of({std::string(kDpkg), "--print-architecture"});
  if (!architecture) return std::unexpected(architecture.error());

  auto bundle = bundle_path_from_executable(install.installer);
  if (!bundle) return std::unexpected(bundle.error());
  remove_leftover_temp_dirs(*bundle, {kFolderPrefix});
  auto folder = TempDir::create(TempPlace{"/tmp", false}, kFolderPrefix);
  if (!folder) return std::unexpected(folder.error());
  if (auto trusted = check_only_root_can_change(folder->path()); !trusted) return trusted;
  auto file = write_package(folder->path(), request.archive);
  if (!file) return std::unexpected(file.error());

  // The fields come from the file just written, the same file apt-get is given below, not from the
  // request's bytes in memory.
  auto fields = read_package_fields(*file);
  if (!fields) return std::unexpected(fields.error());
  const PackageFields expected{std::string(package), *architecture, *offered_debian};
  if (auto mismatch = package_fields_mismatch(*fields, expected))
    return refused(UpdateError::Kind::archive, "the package is not the offered one: " + *mismatch);
  // After the mismatch check, fields->version equals the offered version. Offering the installed
  // "1.2.0" again makes dpkg end 1, so the package is refused.
  auto newer = is_newer_package_version(fields->version, installed->version);
  if (!newer) return std::unexpected(newer.error());
  if (!*newer)
    return refused(UpdateError::Kind::archive, "the package's version " + fields->version +
                                                   " is not newer than the installed " +
                                                   installed->version);

  // A signal to end that came meanwhile stops the update before the package system is asked.
  if (install.stop_requested && install.stop_requested())
    return refused(UpdateError::Kind::io, "stopped before the package system was asked");
  // The file is passed by its path, whose .deb ending apt-get needs. --no-remove makes apt-get
  // fail rather than remove another package, and the lock is waited for kPackageLockWait seconds.
  const std::vector<std::string> install_command = {
      std::string(kAptGet),
      "install",
      "--yes",
      "--quiet",
      "--no-remove",
      "-o",
      "DPkg::Lock::Timeout=" + std::to_string(kPackageLockWait.count()),
      "-o",
      "Dpkg::Use-Pty=false",
      file->string(),
  };
  auto ran = run_package_tool(install_command, false);
  if (!ran) return std::unexpected(ran.error());
  // The state is read before the status is judged, so a failing apt-get's refusal can still tell
  // what dpkg now records; if this query fails too, those details are left out.
  auto after = installed_state(package);
  if (ran->status != 0)
    return refused(UpdateError::Kind::io,
                   "apt-get ended with status " + std::to_string(ran->status) +
                       (after ? "; " + std::string(package) + " " + after->version + " is " +
                                    (after->status == kConfigured ? "configured" : after->status)
                              : std::string()));
  if (!after) return std::unexpected(after.error());
  // A zero status is not enough: dpkg must record exactly the offered version, configured.
  if (after->status != kConfigured || after->version != *offered_debian)
    return refused(UpdateError::Kind::io, "the package system has " + after->version + " (" +
                                              after->status + "), not " + *offered_debian);
  return {};
}

}  // namespace plomira::update
