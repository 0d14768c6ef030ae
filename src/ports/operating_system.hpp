#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace plomira::ports {

// What the core asks of the operating system beyond the standard library. The operating-system
// backend the build compiles in defines these (src/backends/linux/operating_system.cpp); each may
// be called from any thread.

// The path this process was started by, as the system was given it (not resolved: a symbolic link
// in it still shows), or empty when the system does not tell.
std::string started_as();

// This process's command-line arguments as it received them, the program's path first.
std::vector<std::string> process_arguments();

// This process's file-creation mask, read without changing it (setting and restoring it would
// change it for every thread in between).
unsigned file_creation_mask();

// Exchanges what `a` and `b` name in one step, so that each path names something complete at every
// moment. False when the file system cannot exchange names (nothing changed: renames must do);
// the error is the system's error number.
std::expected<bool, int> exchange_names(const std::filesystem::path& a,
                                        const std::filesystem::path& b);

}  // namespace plomira::ports
