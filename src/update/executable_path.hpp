#pragma once
#include <filesystem>

#include "update/update_error.hpp"

namespace plomira::update {

// The path the running program was started by (the path given to execve, not /proc/self/exe,
// which is already resolved and would hide a link), made absolute and canonical. Determined once,
// at the first call, and kept for the rest of the process; the installation target and the
// relaunch both use this one value. Refused when the path or any directory above it is a symbolic
// link: the text names the link.
const UpdateResult<std::filesystem::path>& starting_executable_path();

// The rule behind it, for a given start path (relative ones are taken from `working_directory`).
UpdateResult<std::filesystem::path> resolve_starting_executable_path(
    const std::filesystem::path& started_as, const std::filesystem::path& working_directory);

// The application bundle that holds the executable: only `<bundle>/Contents/MacOS/<executable>`
// has one. Anything else fails with "Failed to determine updater package extract path.", so a
// program outside a bundle never replaces the directory it happens to run from.
UpdateResult<std::filesystem::path> bundle_path_from_executable(
    const std::filesystem::path& executable);

}  // namespace plomira::update
