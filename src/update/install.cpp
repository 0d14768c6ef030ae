#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "base/log.hpp"
#include "update/swap.hpp"
#include "update/temp_dir.hpp"
#include "update/unpack.hpp"

namespace plomira::update {
namespace {

constexpr std::string_view backup_prefix = "plomira_current_app";
constexpr std::string_view extraction_prefix = "plomira_updated_app";
constexpr std::string_view privileged_swap_failed = "Failed to move the new app into place";

// Refreshes the bundle's modification time, quietly: after a privileged swap the bundle belongs to
// its old owner and the administrator's command has already done it.
void touch(const std::filesystem::path& bundle) {
  ::utimensat(AT_FDCWD, bundle.c_str(), nullptr, 0);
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
// whether the user cancelled, was refused, or the swap itself failed.
UpdateError::Kind kind_of(const platform::PrivilegedFailure& failure) {
  switch (failure.reason) {
    case platform::PrivilegedFailure::Reason::dismissed:
      return UpdateError::Kind::cancelled;
    case platform::PrivilegedFailure::Reason::refused:
      return UpdateError::Kind::permission_denied;
    case platform::PrivilegedFailure::Reason::failed:
      break;
  }
  return UpdateError::Kind::io;
}

}  // namespace

UpdateResult<void> install_update(std::span<const std::byte> archive,
                                  const std::filesystem::path& bundle_path,
                                  const ExpectedBundle& expected,
                                  platform::PrivilegedRunner& administrator) {
  // The administrator's command runs in another directory: every path in it must be absolute.
  const auto bundle = std::filesystem::absolute(bundle_path);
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
    base::log::write(base::log::Level::debug, base::log::kProgramTarget, base::log::kProgramFile,
                     __LINE__,
                     [] { return std::string("app installation needs admin privileges"); });
    if (auto swapped = administrator.run_as_administrator(privileged_swap_command(paths));
        !swapped) {
      keep_backup_if_only_copy(*backup, paths);
      return update_error(kind_of(swapped.error()), std::string(privileged_swap_failed));
    }
  }
  touch(paths.bundle);
  // The new bundle has left the extraction directory; what remains in the two temporary
  // directories (the old bundle, after an exchange or the renames) goes with them.
  return {};
}

}  // namespace plomira::update
