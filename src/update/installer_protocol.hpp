#pragma once
#include <optional>
#include <string_view>

#include "update/update_error.hpp"

namespace plomira::update {

// The installer that ships beside the program in Contents/MacOS: the administrator's half of an
// update into a folder only the administrator may write (see privileged_install.hpp).
inline constexpr std::string_view kInstallerFileName = "plomira-installer";

// Its exit statuses: 0 when the new bundle is in place, else a failure's kind. They start above
// the statuses a shell or the C library use, and stay below pkexec's own 126 and 127, which keep
// their meaning (the prompt was dismissed, or not authorised).
inline constexpr int kInstallerFirstFailureStatus = 10;

constexpr int installer_exit_status(UpdateError::Kind kind) {
  return kInstallerFirstFailureStatus + static_cast<int>(kind);
}

// The kind a failure status stands for; nothing for a status the installer never ends with.
constexpr std::optional<UpdateError::Kind> kind_of_installer_status(int status) {
  constexpr int last = installer_exit_status(UpdateError::Kind::cancelled);
  if (status < kInstallerFirstFailureStatus || status > last) return std::nullopt;
  return static_cast<UpdateError::Kind>(status - kInstallerFirstFailureStatus);
}

}  // namespace plomira::update
