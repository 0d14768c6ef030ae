#pragma once
#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "ports/privileged_runner.hpp"
#include "update/bundle_check.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// Puts the release in `archive` (verified gzip-compressed tar bytes, read in place) at
// `bundle_path`.
//
// When this user may write the bundle's folder: unpacks it into a temporary extraction directory,
// checks that what came out is a startable bundle of the expected version (check_unpacked_bundle)
// and swaps it with the installed bundle by renames (one atomic exchange where the file system
// allows). The temporary directories sit on the bundle's file system (see `temp_place_for`), and
// those an interrupted installation left are removed first. The bundle's modification time is then
// set to now. Both temporary directories are gone when it returns.
//
// When the folder is the administrator's (or the renames are refused), nothing is unpacked as this
// user: `administrator` runs the installer of the installed bundle (Contents/MacOS/
// kInstallerFileName, which must be root's alone, as must every folder above it) with the offered
// version, and hands it `signature` (the archive's minisign signature text) and the archive over
// its standard input; the installer verifies, unpacks and swaps as root by itself (see
// privileged_install.hpp). Without a signature or an offered version that path is refused. Every
// failure of it reads "Failed to move the new app into place"; the kind says whether the prompt
// was dismissed (cancelled), not authorised (permission_denied), or what the installer refused.
//
// On failure the installed bundle is as it was.
UpdateResult<void> install_update(std::span<const std::byte> archive,
                                  const std::filesystem::path& bundle_path,
                                  const ExpectedBundle& expected,
                                  ports::PrivilegedRunner& administrator,
                                  std::string_view signature = {});

// Puts the Debian package in `package` (verified bytes) in place of the package's copy at
// `bundle_path`, always through `administrator`: the bundle's installer checks it again as root
// and has the package system install it (see package_install.hpp). Fails as the administrator's
// path of install_update does.
UpdateResult<void> install_package_update(std::span<const std::byte> package,
                                          const std::filesystem::path& bundle_path,
                                          std::string_view version, std::string_view signature,
                                          ports::PrivilegedRunner& administrator);

}  // namespace plomira::update
