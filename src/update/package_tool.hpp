#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "update/update_error.hpp"

namespace plomira::update {

// The package system's programs, by the paths Debian installs them at.
inline constexpr std::string_view kDpkg = "/usr/bin/dpkg";
inline constexpr std::string_view kDpkgDeb = "/usr/bin/dpkg-deb";
inline constexpr std::string_view kDpkgQuery = "/usr/bin/dpkg-query";
inline constexpr std::string_view kAptGet = "/usr/bin/apt-get";

// What one run of a package tool ended with.
struct PackageToolRun {
  int status = -1;     // its exit status, -1 when a signal ended it
  std::string output;  // its standard output, when captured
};

// What a package tool may print that is read: a few fields, a status line.
inline constexpr std::size_t kMaxPackageToolOutput = 64 * 1024;

// The environment the tools run in, whatever this process has: the system's command path, the
// C locale and no questions asked (the package system's non-interactive front end).
std::vector<std::string> package_tool_environment();

// Runs arguments[0] (an absolute path) with `arguments`, no shell between, in
// package_tool_environment(), with nothing on its standard input. With `capture` its standard
// output is captured (up to kMaxPackageToolOutput; more is refused) and its standard error
// discarded; without, both go to our standard error. Fails (kind `io`) only when it cannot be run
// or waited for.
UpdateResult<PackageToolRun> run_package_tool(std::span<const std::string> arguments, bool capture);

}  // namespace plomira::update
