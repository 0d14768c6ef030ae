#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ports/user_folders.hpp"

namespace plomira::backends::linux {

// What the directories are made of: the environment, the user's XDG user-dirs file (its text, or
// empty when there is none), the directory holding the running executable, and the application
// identifier under which the App* directories live.
struct DirectoryEnvironment {
  std::function<std::optional<std::string>(std::string_view)> getenv;
  std::string user_dirs_text;
  std::string executable_dir;
  std::string identifier;
};

// The directory after the XDG base-directory rules (what ports::user_folder answers with this
// process's environment and the user's user-dirs file). An error names a directory this system does
// not have (no home, no runtime directory, no configured user directory).
std::expected<std::string, std::string> resolve_directory(ports::BaseDirectory directory,
                                                          const DirectoryEnvironment& env);

// $XDG_STATE_HOME/<identifier>, by default ~/.local/state/<identifier> (what
// ports::app_state_folder answers).
std::expected<std::string, std::string> resolve_app_state_directory(
    const DirectoryEnvironment& env);

}  // namespace plomira::backends::linux
