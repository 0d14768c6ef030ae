#pragma once
#include <cstddef>
#include <filesystem>
#include <span>

#include "platform/privileged_runner.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// Puts the release in `archive` (verified gzip-compressed tar bytes, read in place) at
// `bundle_path`: unpacks it into a temporary extraction directory, moves the installed bundle aside
// into a temporary backup directory and the new one into its place, by renames when the user may
// write there and otherwise by one command through `administrator`. The bundle's modification time
// is then set to now. Both temporary directories are gone when it returns, and on failure the
// installed bundle is as it was.
UpdateResult<void> install_update(std::span<const std::byte> archive,
                                  const std::filesystem::path& bundle_path,
                                  platform::PrivilegedRunner& administrator);

}  // namespace plomira::update
