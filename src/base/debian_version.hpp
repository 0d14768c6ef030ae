#pragma once
// The Debian package version of a program version, in the same order as the program ranks
// versions: a pre-release sorts below its release ("0.1.5-beta.1" is "0.1.5~beta.1"), build
// metadata above it ("0.1.5+2" stays "0.1.5+2").
#include <expected>
#include <string>

#include "base/semver.hpp"

namespace plomira::base {

// Refuses, with the reason, an identifier whose Debian form would sort otherwise than the program
// sorts it: a hyphen inside one (a Debian version without revision has none), letters and digits
// in one identifier (Debian ranks the digits as a number, the program by character: "rc10" below
// "rc9"), and a number with leading zeros in the build metadata (Debian reads "01" as "1").
std::expected<std::string, std::string> debian_version(const Version& version);

}  // namespace plomira::base
