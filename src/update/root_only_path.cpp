/*
 * Walks an absolute path down from /, holding a descriptor to each folder and opening the next
 * entry relative to it without following links. Each folder's owner and write bits are checked
 * before its child is opened. The final entry is checked after the loop, without the sticky-bit
 * exception.
 */
#include "update/root_only_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/unique_fd.hpp"

namespace plomira::update {
namespace {

std::unexpected<UpdateError> refused(const std::filesystem::path& path, std::string why) {
  return update_error(UpdateError::Kind::config, path.string() + " " + std::move(why));
}

// Only the numeric user id, with no name lookup.
std::string owner_text(const struct stat& info) { return std::to_string(info.st_uid); }

}  // namespace

UpdateResult<void> check_only_root_can_change(const std::filesystem::path& path) {
  if (!path.is_absolute()) return refused(path, "is not an absolute path");
  // One component at a time through descriptors, so that no link is followed on the way.
  base::UniqueFd current(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::filesystem::path walked = "/";
  struct stat info {};
  if (!current || ::fstat(current.get(), &info) != 0)
    return refused(walked, std::string("cannot be looked at: ") + std::strerror(errno));
  // For "/" alone the loop never runs, and the root folder's stat is judged below.
  for (const auto& part : path.relative_path()) {
    // "." and ".." are refused rather than resolved, so /opt/../tmp fails.
    if (part.empty() || part == "." || part == "..") return refused(path, "is not a plain path");
    // The folder just checked must be root's alone (or sticky) before anything in it is trusted.
    if (!S_ISDIR(info.st_mode)) return refused(walked, "is not a folder");
    if (info.st_uid != 0) return refused(walked, "belongs to user " + owner_text(info));
    // A folder writable by its group or others passes only with the sticky bit, as /tmp with mode
    // 1777 does.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
      return refused(walked, "may be written by others than the administrator");
    walked /= part;
    base::UniqueFd next(::openat(current.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next || ::fstat(next.get(), &info) != 0)
      return refused(walked, std::string("cannot be looked at: ") + std::strerror(errno));
    // O_PATH with O_NOFOLLOW opens a link itself, so fstat reports it as a link.
    if (S_ISLNK(info.st_mode)) return refused(walked, "is a symbolic link");
    current = std::move(next);
  }
  if (info.st_uid != 0) return refused(walked, "belongs to user " + owner_text(info));
  // For the named entry itself, the sticky bit does not excuse group or other write bits.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return refused(walked, "may be written by others than the administrator");
  return {};
}

}  // namespace plomira::update
