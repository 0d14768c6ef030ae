#include "update/download_and_install.hpp"

#include <span>

#include "update/install.hpp"

namespace plomira::update {

UpdateResult<void> download_and_install_update(const AvailableRelease& release,
                                               platform::PrivilegedRunner& administrator,
                                               const DownloadProgress& on_progress,
                                               const DownloadFinished& on_downloaded) {
  auto archive = download_update(release, on_progress, on_downloaded);
  if (!archive) return std::unexpected(std::move(archive.error()));
  return install_update(std::as_bytes(std::span(*archive)), release.bundle_path, administrator);
}

}  // namespace plomira::update
