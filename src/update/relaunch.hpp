#pragma once
#include <filesystem>
#include <span>
#include <string>

#include "update/update_error.hpp"

namespace plomira::update {

// The program a relaunch starts in place of `executable`: inside a bundle (its directory is
// Contents/MacOS) the file named by "CFBundleExecutable" in Contents/Info.plist (XML; see
// parse_info_plist), so that a new version whose executable has another name starts under that
// name. The executable itself when it lies elsewhere, or when the property list is missing,
// unreadable, lacks the key or names no plain file name.
std::filesystem::path relaunch_program(const std::filesystem::path& executable);

// Starts `relaunch_program(executable)` with `arguments` minus the first (the old program path),
// inheriting the environment, directory and standard streams, without waiting for it. The error
// text is the system's.
UpdateResult<void> start_relaunch(const std::filesystem::path& executable,
                                  std::span<const std::string> arguments);

// The relaunch of the Exit step: starts the new process when the starting executable path is known
// and ends this one with status 0, also when nothing could be started.
[[noreturn]] void relaunch(const UpdateResult<std::filesystem::path>& executable,
                           std::span<const std::string> arguments);

}  // namespace plomira::update
