#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "update/install_request.hpp"
#include "update/privileged_install.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// How long the package system's lock is waited for when another program (apt, the software
// centre, unattended upgrades) holds it: then the update fails and the installed version stays.
inline constexpr std::chrono::seconds kPackageLockWait{30};

// The package that installed the bundle of `installer`: the one its package marker names
// (bundle_kind.hpp), which root alone may have been able to change; nothing when the bundle is no
// package's copy. The administrator's installer takes the package path for such a bundle,
// whatever it is asked.
UpdateResult<std::optional<std::string>> installed_package_of(
    const std::filesystem::path& installer);

// The administrator's half of a package copy's update, for the request read from the standard
// input (the payload is a Debian package). Trusts nothing it did not check itself. In order:
//  1. the signature over the package, against `install.public_key`;
//  2. the installer can be changed by root alone, it is a file of `package` in dpkg's record, and
//     dpkg has `package` installed and configured;
//  3. the file is written into a new folder only root may enter ("plomira_package" and six random
//     characters in /tmp; the leftovers of a killed run are cleared first);
//  4. its fields: Package is `package`, Architecture the system's (dpkg --print-architecture),
//     Version the offered version in Debian form, newer than the installed one (dpkg
//     --compare-versions);
//  5. apt-get installs the file, no shell between, non-interactive, in a clean environment, so a
//     new dependency comes from the system's sources; it waits at most kPackageLockWait for the
//     package system's lock and removes no other package;
//  6. dpkg must then have the offered version installed and configured.
// A refusal before step 5 changes nothing; a failure of the package system leaves the installed
// version configured, as dpkg rolls a failed unpacking back. The folder and the file are gone
// when it returns, whatever the outcome.
UpdateResult<void> install_package_as_administrator(const InstallRequest& request,
                                                    const PrivilegedInstall& install,
                                                    std::string_view package);

}  // namespace plomira::update
