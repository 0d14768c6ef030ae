#pragma once
#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/privileged_runner.hpp"
#include "update/bundle_check.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// Puts the release in `archive` (verified gzip-compressed tar bytes, read in place) at
// `bundle_path`: unpacks it into a temporary extraction directory, checks that what came out is a
// startable bundle of the expected version (check_unpacked_bundle) and swaps it with the installed
// bundle, by renames when the user may write there (one atomic exchange where the file system
// allows) and otherwise by one command through `administrator`. The temporary directories sit on
// the bundle's file system (see `temp_place_for`), and those an interrupted installation left are
// removed first. The bundle's modification time is then set to now. Both temporary directories are
// gone when it returns, and on failure the installed bundle is as it was.
UpdateResult<void> install_update(std::span<const std::byte> archive,
                                  const std::filesystem::path& bundle_path,
                                  const ExpectedBundle& expected,
                                  platform::PrivilegedRunner& administrator);

}  // namespace plomira::update
