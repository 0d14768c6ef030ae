#pragma once
#include <filesystem>
#include <string>

#include "update/update_error.hpp"

namespace plomira::update {

// The three places of a swap: the installed bundle, where it waits while the new one goes in
// (inside the backup directory), and the unpacked new bundle (the extraction directory).
struct SwapPaths {
  std::filesystem::path bundle;
  std::filesystem::path aside;
  std::filesystem::path unpacked;
};

// Moves the unpacked bundle into place after the installed one was moved aside: whatever appeared
// at the bundle path meanwhile is removed first. When the new bundle cannot be moved in, the old
// one is moved back before the error (the system's text) is returned: no failure leaves the
// application missing.
UpdateResult<void> move_new_bundle_in(const SwapPaths& paths);

// The one shell command that does the whole swap with administrator rights: move the installed
// bundle aside, move the new one in, move the old one back if that fails, remove the old one only
// after success, give the new bundle the owner and group of the one it replaces and set its
// modification time to now. Every path is quoted so that each of its characters is literal, and
// every program is named by its absolute path (the administrator prompt clears the environment and
// changes directory).
std::string privileged_swap_command(const SwapPaths& paths);

}  // namespace plomira::update
