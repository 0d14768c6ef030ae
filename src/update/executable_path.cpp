/*
 * Turns the path the program was started by into a checked canonical path, keeps it for the
 * process, and derives the enclosing bundle from it. resolve_starting_executable_path walks every
 * prefix with lstat to refuse symbolic links, then canonicalizes; starting_executable_path
 * computes this once; bundle_path_from_executable demands the Contents/MacOS layout.
 */
#include "update/executable_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ports/operating_system.hpp"

namespace plomira::update {

namespace fs = std::filesystem;

UpdateResult<fs::path> resolve_starting_executable_path(const fs::path& started_as,
                                                        const fs::path& working_directory) {
  if (started_as.empty()) {
    return update_error(UpdateError::Kind::io, "the path the program was started by is unknown");
  }
  // If current_path failed, working_directory is empty and a relative start path stays relative.
  const fs::path absolute = started_as.is_absolute() ? started_as : working_directory / started_as;
  // Every prefix, from the first directory below the root down to the executable itself.
  fs::path prefix = absolute.root_path();
  // E.g. /Apps/P.app/Contents/MacOS/p checks /Apps, /Apps/P.app and so on, down to p itself.
  for (const auto& part : absolute.relative_path()) {
    prefix /= part;
    struct stat info {};
    if (lstat(prefix.c_str(), &info) != 0) {
      return update_error(UpdateError::Kind::io, prefix.string() + ": " + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
      return update_error(UpdateError::Kind::config,
                          "A symbolic link was found in the executable's path: " + prefix.string());
    }
  }
  std::error_code error;
  // canonical still removes "." and ".." parts, which the walk above does not reject.
  fs::path canonical = fs::canonical(absolute, error);
  if (error) return update_error(UpdateError::Kind::io, absolute.string() + ": " + error.message());
  return canonical;
}

const UpdateResult<fs::path>& starting_executable_path() {
  // The static is initialized once; later calls return that first result, an error included, even
  // after the working directory changes.
  static const UpdateResult<fs::path> path = [] {
    std::error_code error;
    fs::path working_directory = fs::current_path(error);
    return resolve_starting_executable_path(ports::started_as(), working_directory);
  }();
  return path;
}

UpdateResult<fs::path> bundle_path_from_executable(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  fs::path bundle = contents.parent_path();
  // The root directory is never a bundle: it would be moved aside and deleted.
  if (executable.filename().empty() || macos.filename() != "MacOS" ||
      contents.filename() != "Contents" || bundle.filename().empty()) {
    return update_error(UpdateError::Kind::config,
                        "Failed to determine updater package extract path.");
  }
  return bundle;
}

}  // namespace plomira::update
