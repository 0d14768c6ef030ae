#include "update/download_and_install.hpp"

#include <span>

#include "update/bundle_kind.hpp"
#include "update/executable_path.hpp"
#include "update/install.hpp"

namespace plomira::update {

UpdateResult<void> download_and_install_update(const AvailableRelease& release,
                                               ports::PrivilegedRunner& administrator,
                                               const DownloadProgress& on_progress,
                                               const DownloadFinished& on_downloaded) {
  auto archive = download_update(release, on_progress, on_downloaded);
  if (!archive) return std::unexpected(std::move(archive.error()));
  if (release.bundle_type == kPackageKindWord)
    return install_package_update(std::as_bytes(std::span(*archive)), release.bundle_path,
                                  release.version, release.signature, administrator);
  // A bundle whose Info.plist names no executable is relaunched under the running one's name.
  const auto& executable = starting_executable_path();
  const ExpectedBundle expected{
      .executable_name = executable ? executable->filename().string() : std::string(),
      .version = release.version,
  };
  // The signature travels along for the administrator's installer, which verifies again itself.
  return install_update(std::as_bytes(std::span(*archive)), release.bundle_path, expected,
                        administrator, release.signature);
}

}  // namespace plomira::update
