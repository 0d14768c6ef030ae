#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/log.hpp"
#include "update/install_request.hpp"
#include "update/installer_protocol.hpp"
#include "update/root_only_path.hpp"
#include "update/swap.hpp"
#include "update/temp_dir.hpp"
#include "update/unpack.hpp"

namespace plomira::update {
namespace {

constexpr std::string_view backup_prefix = "plomira_current_app";
constexpr std::string_view extraction_prefix = "plomira_updated_app";
constexpr std::string_view privileged_swap_failed = "Failed to move the new app into place";

void log_debug(std::string text) {
  base::log::write(base::log::Level::debug, base::log::kProgramTarget, base::log::kProgramFile,
                   __LINE__, [&] { return std::move(text); });
}

bool may_write(const std::filesystem::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// After a failed swap the old bundle should be back at its path. If it is still only in the backup
// directory, that directory must outlive this installation rather than take the application with
// it.
void keep_backup_if_only_copy(TempDir& backup, const SwapPaths& paths) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(paths.bundle, error)) &&
      std::filesystem::exists(std::filesystem::symlink_status(paths.aside, error)))
    backup.release();
}

// Every failure of the administrator step reads the same to the user; the kind tells a caller
// whether the user cancelled, was refused, or what the installer refused.
UpdateError::Kind kind_of(const ports::PrivilegedFailure& failure) {
  switch (failure.reason) {
    case ports::PrivilegedFailure::Reason::dismissed:
      return UpdateError::Kind::cancelled;
    case ports::PrivilegedFailure::Reason::refused:
      return UpdateError::Kind::permission_denied;
    case ports::PrivilegedFailure::Reason::failed:
      break;
  }
  return kind_of_installer_status(failure.status).value_or(UpdateError::Kind::io);
}

// The administrator's installer of the installed bundle does the whole installation as root.
UpdateResult<void> install_through_administrator(std::span<const std::byte> archive,
                                                 std::string_view signature,
                                                 const std::filesystem::path& bundle,
                                                 const ExpectedBundle& expected,
                                                 ports::PrivilegedRunner& administrator) {
  log_debug("app installation needs admin privileges");
  if (signature.empty() || !expected.version) {
    log_debug("the administrator's installer needs the signature and the offered version");
    return update_error(UpdateError::Kind::config, std::string(privileged_swap_failed));
  }
  // Root runs this file: only root may have been able to change it, and it is the installed
  // bundle's own (the polkit action names that path), never a copy elsewhere.
  const auto installer = bundle / "Contents" / "MacOS" / kInstallerFileName;
  if (auto trusted = check_only_root_can_change(installer); !trusted) {
    log_debug("no administrator's installer to run: " + trusted.error().text);
    return update_error(UpdateError::Kind::config, std::string(privileged_swap_failed));
  }
  const std::string header = install_request_header(signature.size(), archive.size());
  const ports::PrivilegedCommand command{
      .program = installer,
      .arguments = {*expected.version},
      .input = {std::as_bytes(std::span(header)), std::as_bytes(std::span(signature)), archive},
  };
  if (auto installed = administrator.run_as_administrator(command); !installed) {
    log_debug("the administrator's installer: " + installed.error().detail);
    return update_error(kind_of(installed.error()), std::string(privileged_swap_failed));
  }
  return {};
}

}  // namespace

UpdateResult<void> install_update(std::span<const std::byte> archive,
                                  const std::filesystem::path& bundle_path,
                                  const ExpectedBundle& expected,
                                  ports::PrivilegedRunner& administrator,
                                  std::string_view signature) {
  const auto bundle = std::filesystem::absolute(bundle_path);
  if (!may_write(bundle.parent_path()))
    return install_through_administrator(archive, signature, bundle, expected, administrator);
  remove_leftover_temp_dirs(bundle, {backup_prefix, extraction_prefix});
  const TempPlace place = temp_place_for(bundle.parent_path());
  auto backup = TempDir::create(place, backup_prefix);
  if (!backup) return std::unexpected(backup.error());
  auto extraction = TempDir::create(place, extraction_prefix);
  if (!extraction) return std::unexpected(extraction.error());

  if (auto unpacked = unpack_archive(archive, extraction->path()); !unpacked) return unpacked;
  if (auto checked = check_unpacked_bundle(extraction->path(), expected); !checked) return checked;

  const SwapPaths paths{bundle, backup->path() / "current_app", extraction->path()};
  auto swapped = swap_bundles(paths);
  if (!swapped) {
    keep_backup_if_only_copy(*backup, paths);
    return std::unexpected(swapped.error());
  }
  if (*swapped == SwapOutcome::needs_administrator) {
    // Nothing of this user's unpacked copy goes to root: the installer unpacks its own.
    extraction->remove();
    backup->remove();
    return install_through_administrator(archive, signature, bundle, expected, administrator);
  }
  ::utimensat(AT_FDCWD, paths.bundle.c_str(), nullptr, 0);
  // The new bundle has left the extraction directory; what remains in the two temporary
  // directories (the old bundle, after an exchange or the renames) goes with them.
  return {};
}

UpdateResult<void> install_package_update(std::span<const std::byte> package,
                                          const std::filesystem::path& bundle_path,
                                          std::string_view version, std::string_view signature,
                                          ports::PrivilegedRunner& administrator) {
  // The installer tells a package from an archive by the bundle it belongs to, never by what it
  // is told.
  const ExpectedBundle expected{.executable_name = {}, .version = std::string(version)};
  return install_through_administrator(package, signature, std::filesystem::absolute(bundle_path),
                                       expected, administrator);
}

}  // namespace plomira::update
