#include "update/privileged_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "base/semver.hpp"
#include "update/bundle_check.hpp"
#include "update/executable_path.hpp"
#include "update/info_plist.hpp"
#include "update/minisign.hpp"
#include "update/root_only_path.hpp"
#include "update/swap.hpp"
#include "update/temp_dir.hpp"
#include "update/unpack.hpp"

namespace plomira::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view extraction_prefix = "plomira_updated_app";
// The name a bundle's executable has when its Info.plist names none.
constexpr std::string_view default_executable = "plomira-planner";

std::unexpected<UpdateError> refused(UpdateError::Kind kind, std::string text) {
  return update_error(kind, std::move(text));
}

// The version the installed bundle states, from its root-owned Info.plist.
UpdateResult<InfoPlist> installed_info(const fs::path& bundle) {
  const fs::path plist = bundle / "Contents" / "Info.plist";
  if (auto trusted = check_only_root_can_change(plist); !trusted)
    return std::unexpected(trusted.error());
  auto info = read_info_plist(plist);
  if (!info) return refused(UpdateError::Kind::config, plist.string() + " cannot be read");
  return *info;
}

UpdateResult<void> check_newer(const InfoPlist& installed, const std::string& offered_text) {
  const auto offered = base::parse_semver(offered_text);
  if (!offered)
    return refused(UpdateError::Kind::config,
                   "the offered version " + offered_text + " is no version: " + offered.error());
  if (!installed.short_version)
    return refused(UpdateError::Kind::config, "the installed bundle states no version");
  const auto current = base::parse_semver(*installed.short_version);
  if (!current)
    return refused(UpdateError::Kind::config,
                   "the installed bundle states no readable version: " + *installed.short_version);
  if (!base::is_newer_version(*offered, *current))
    return refused(UpdateError::Kind::archive, "the offered version " + offered_text +
                                                   " is not newer than the installed " +
                                                   *installed.short_version);
  return {};
}

// Gives one entry the owner and group, and takes write access from group and others: the bundle
// every user runs, and the installer the next update runs as root, are root's to change alone,
// whatever modes the archive stated. Links themselves, never what they name; the chmod goes by
// path, which only root can change inside its 0700 folder.
UpdateResult<void> secure_entry(const fs::path& path, uid_t owner, gid_t group) {
  if (::lchown(path.c_str(), owner, group) != 0)
    return update_error(UpdateError::Kind::io, path.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return update_error(UpdateError::Kind::io, path.string() + ": " + std::strerror(errno));
  if (S_ISLNK(info.st_mode)) return {};
  // After the chown, which clears set-id bits: none come back.
  const mode_t mode = info.st_mode & 0777 & ~mode_t{S_IWGRP | S_IWOTH};
  if (::fchmodat(AT_FDCWD, path.c_str(), mode, 0) != 0)
    return update_error(UpdateError::Kind::io, path.string() + ": " + std::strerror(errno));
  return {};
}

UpdateResult<void> secure_tree(const fs::path& root, uid_t owner, gid_t group) {
  if (auto done = secure_entry(root, owner, group); !done) return done;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    if (auto done = secure_entry(it->path(), owner, group); !done) return done;
  }
  if (error) return update_error(UpdateError::Kind::io, error.message());
  return {};
}

}  // namespace

UpdateResult<void> install_as_administrator(const InstallRequest& request,
                                            const PrivilegedInstall& install) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(request.archive.data()),
                               request.archive.size());
  if (auto verified = verify_update_signature(bytes, request.signature, install.public_key);
      !verified)
    return verified;

  auto bundle_path = bundle_path_from_executable(install.installer);
  if (!bundle_path) return std::unexpected(bundle_path.error());
  const fs::path bundle = *bundle_path;
  if (auto trusted = check_only_root_can_change(install.installer); !trusted) return trusted;
  auto installed = installed_info(bundle);
  if (!installed) return std::unexpected(installed.error());
  if (auto newer = check_newer(*installed, install.offered_version); !newer) return newer;
  if (!installed->identifier)
    return refused(UpdateError::Kind::config, "the installed bundle states no identifier");
  struct stat bundle_info {};
  if (::lstat(bundle.c_str(), &bundle_info) != 0 || !S_ISDIR(bundle_info.st_mode))
    return refused(UpdateError::Kind::io, bundle.string() + " is no folder");

  remove_leftover_temp_dirs_beside(bundle, {extraction_prefix});
  auto folder = TempDir::create(TempPlace{bundle.parent_path(), true}, extraction_prefix);
  if (!folder) return std::unexpected(folder.error());
  const fs::path unpacked = folder->path() / bundle.filename();
  if (::mkdir(unpacked.c_str(), 0700) != 0)
    return update_error(UpdateError::Kind::io, std::strerror(errno));
  if (auto done = unpack_archive(request.archive, unpacked, install.stop_requested); !done)
    return done;
  // The release must be this very program, started by the same name, with its own installer: the
  // launchers, the polkit action and the next update all name those paths.
  const ExpectedBundle expected{
      .executable_name = installed->executable.value_or(std::string(default_executable)),
      .version = install.offered_version,
      .version_required = true,
      .identifier = installed->identifier,
      .executable_name_required = true,
      .companions = {install.installer.filename().string()},
  };
  if (auto checked = check_unpacked_bundle(unpacked, expected); !checked) return checked;
  if (auto secured = secure_tree(unpacked, bundle_info.st_uid, bundle_info.st_gid); !secured)
    return secured;
  ::utimensat(AT_FDCWD, unpacked.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);

  // The last moment a stop leaves the installed bundle untouched.
  if (install.stop_requested && install.stop_requested())
    return refused(UpdateError::Kind::cancelled, "the installation was stopped");
  const SwapPaths paths{bundle, folder->path() / "current_app", unpacked};
  auto swapped = swap_bundles(paths);
  if (!swapped || *swapped != SwapOutcome::swapped) {
    // Should the old bundle be only in the folder now, the folder must outlive this run.
    std::error_code error;
    if (!fs::exists(fs::symlink_status(bundle, error))) folder->release();
    return swapped ? update_error(UpdateError::Kind::io, "the bundle cannot be moved")
                   : std::unexpected(swapped.error());
  }
  // The old bundle lies in the folder now (at `unpacked` or `current_app`) and goes with it.
  return {};
}

}  // namespace plomira::update
