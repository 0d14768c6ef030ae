#include "update/swap.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "ports/operating_system.hpp"

namespace plomira::update {
namespace {

// What a rename that failed with `error` means for the installation.
UpdateResult<SwapOutcome> rename_failure(const SwapPaths& paths, int error) {
  // A temporary directory on another file system is only ever used when the bundle's folder is
  // the administrator's: the rename then fails for the mount before it fails for permission.
  const bool folder_is_not_ours =
      error == EXDEV &&
      ::faccessat(AT_FDCWD, paths.bundle.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) != 0;
  if (error == EACCES || error == EPERM || folder_is_not_ours)
    return SwapOutcome::needs_administrator;
  return update_error(UpdateError::Kind::io, std::strerror(error));
}

}  // namespace

UpdateResult<SwapOutcome> swap_bundles(const SwapPaths& paths) {
  const auto exchanged = ports::exchange_names(paths.unpacked, paths.bundle);
  if (!exchanged) return rename_failure(paths, exchanged.error());
  if (*exchanged) return SwapOutcome::swapped;
  return swap_by_renames(paths);
}

UpdateResult<SwapOutcome> swap_by_renames(const SwapPaths& paths) {
  if (std::rename(paths.bundle.c_str(), paths.aside.c_str()) != 0)
    return rename_failure(paths, errno);
  if (auto moved = move_new_bundle_in(paths); !moved) return std::unexpected(moved.error());
  return SwapOutcome::swapped;
}

UpdateResult<void> move_new_bundle_in(const SwapPaths& paths) {
  std::error_code error;
  std::filesystem::remove_all(paths.bundle, error);
  if (!error && std::rename(paths.unpacked.c_str(), paths.bundle.c_str()) == 0) return {};
  const std::string text = error ? error.message() : std::strerror(errno);
  std::filesystem::remove_all(paths.bundle, error);
  std::rename(paths.aside.c_str(), paths.bundle.c_str());
  return update_error(UpdateError::Kind::io, text);
}

}  // namespace plomira::update
