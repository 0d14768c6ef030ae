#pragma once
#include <filesystem>

#include "update/update_error.hpp"

namespace plomira::update {

// The three places of a swap: the installed bundle, where it waits while the new one goes in
// (inside the backup directory), and the unpacked new bundle (the extraction directory).
struct SwapPaths {
  std::filesystem::path bundle;
  std::filesystem::path aside;
  std::filesystem::path unpacked;
};

enum class SwapOutcome { swapped, needs_administrator };

// Puts the unpacked bundle at the bundle path by renames. Where the file system can exchange two
// names in one step, that is all: the bundle path holds a complete application at every moment, and
// afterwards the old bundle lies at `unpacked`. Elsewhere it falls back to `swap_by_renames`.
// When this user may not make the renames (the folder is not theirs), nothing is moved and the
// outcome says the administrator is needed. Other failures are the system's text, with the
// installed bundle at its path.
UpdateResult<SwapOutcome> swap_bundles(const SwapPaths& paths);

// The swap for file systems that cannot exchange names: the installed bundle is renamed to `aside`,
// then `move_new_bundle_in`. For a moment the bundle path is empty.
UpdateResult<SwapOutcome> swap_by_renames(const SwapPaths& paths);

// Moves the unpacked bundle into place after the installed one was moved aside: whatever appeared
// at the bundle path meanwhile is removed first. When the new bundle cannot be moved in, the old
// one is moved back before the error (the system's text) is returned: no failure leaves the
// application missing.
UpdateResult<void> move_new_bundle_in(const SwapPaths& paths);

}  // namespace plomira::update
