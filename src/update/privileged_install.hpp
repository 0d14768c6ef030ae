#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "update/install_request.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// The administrator's half of an update into a folder only the administrator may write: what the
// installer (kInstallerFileName) does as root with the request it read from its standard input.
struct PrivilegedInstall {
  // The running installer's own path (`starting_executable_path`): the bundle it belongs to is
  // the one it replaces, never a path anyone passes in.
  std::filesystem::path installer;
  std::string_view public_key;  // base64 minisign public-key text, built into the installer
  std::string offered_version;  // the version the feed offered, as the program was told it
  // Asked while root writes its folder beside the bundle, up to the swap: true stops the run
  // (kind `cancelled`), which removes the folder and leaves the bundle as it was.
  std::function<bool()> stop_requested{};
};

// Trusts nothing it did not check itself. In order:
//  1. the signature over the archive, against `public_key`;
//  2. the installer, the bundle's Info.plist and every folder above them can be changed by root
//     alone (check_only_root_can_change), and the offered version is newer than the one the
//     installed Info.plist states (an older signed release replayed is a downgrade);
//  3. the archive is unpacked with `unpack_archive` into a new folder of root's beside the bundle
//     (".plomira_updated_app" and six random characters, 0700, where the leftovers of a killed run
//     are also cleared) and must be a startable bundle stating the offered version, the installed
//     identifier and executable name, and holding the installer;
//  4. the new bundle gets the owner and group of the installed one, read from the bundle itself,
//     the modification time of now, and no entry that group or others may write (whatever modes
//     the archive states: every user runs this bundle, and root its installer);
//  5. the two bundles are swapped (one atomic exchange where the file system allows) and the old
//     one removed with the new folder.
// On any failure the installed bundle is as it was and the new folder is gone. The installer reads
// no environment, and nothing it reads after the signature check can be written by a user.
UpdateResult<void> install_as_administrator(const InstallRequest& request,
                                            const PrivilegedInstall& install);

}  // namespace plomira::update
