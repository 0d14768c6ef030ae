#pragma once
#include "ports/privileged_runner.hpp"
#include "update/available_release.hpp"
#include "update/download.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// Downloads the release into memory, verifies its signature and installs it over the bundle the
// release names; the unpacked bundle must state the offered version, if it states one. The
// archive's bytes are released before it returns, whatever the outcome.
UpdateResult<void> download_and_install_update(const AvailableRelease& release,
                                               ports::PrivilegedRunner& administrator,
                                               const DownloadProgress& on_progress,
                                               const DownloadFinished& on_downloaded);

}  // namespace plomira::update
