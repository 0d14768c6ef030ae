#include "update/temp_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace plomira::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view name_characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_name_length = 6;
// Enough tries that a full directory is the only way to run out of them.
constexpr int max_attempts = 1000;

std::string random_suffix(std::mt19937_64& generator) {
  std::uniform_int_distribution<std::size_t> pick(0, name_characters.size() - 1);
  std::string suffix;
  for (std::size_t i = 0; i < random_name_length; ++i) suffix += name_characters[pick(generator)];
  return suffix;
}

std::string name_start(const TempPlace& place, std::string_view prefix) {
  return (place.hidden ? "." : "") + std::string(prefix);
}

// The lock that marks a directory as in use; empty when it is held elsewhere or the path is not a
// directory of its own (a symbolic link is never followed).
base::UniqueFd lock_directory(const fs::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) fd.reset();
  return fd;
}

// Renames work only within one mount; the mount id tells bind mounts of one file system apart,
// which the device number does not.
struct MountOf {
  bool known = false;
  std::uint64_t id = 0;
  bool by_mount_id = false;
};

MountOf mount_of(const fs::path& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &info) != 0) return {};
  if (info.stx_mask & STATX_MNT_ID) return {true, info.stx_mnt_id, true};
  return {true, ::makedev(info.stx_dev_major, info.stx_dev_minor), false};
}

bool same_mount(const fs::path& a, const fs::path& b) {
  const MountOf first = mount_of(a), second = mount_of(b);
  // When either cannot be looked at, the temporary-files directory stays the choice: its creation
  // reports what is wrong with it.
  if (!first.known || !second.known || first.by_mount_id != second.by_mount_id) return true;
  return first.id == second.id;
}

bool may_write(const fs::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool is_leftover_name(std::string_view name, std::string_view start) {
  if (name.size() != start.size() + random_name_length || !name.starts_with(start)) return false;
  return name.substr(start.size()).find_first_not_of(name_characters) == std::string_view::npos;
}

void remove_leftovers_in(const TempPlace& place, std::initializer_list<std::string_view> prefixes) {
  std::vector<fs::path> candidates;
  std::error_code error;
  for (fs::directory_iterator it(place.folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    for (auto prefix : prefixes) {
      if (is_leftover_name(name, name_start(place, prefix))) candidates.push_back(it->path());
    }
  }
  for (const fs::path& candidate : candidates) {
    struct stat info {};
    if (::lstat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
      continue;
    // Held by a running installation: not a leftover.
    if (const base::UniqueFd lock = lock_directory(candidate)) remove_tree(candidate);
  }
}

}  // namespace

fs::path temporary_files_directory() {
  fs::path dir = "/tmp";
  if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0')
    dir = tmpdir;
  std::error_code ignored;
  auto absolute = fs::absolute(dir, ignored);
  return absolute.empty() ? dir : absolute;
}

TempPlace temp_place_for(const fs::path& bundle_folder) {
  const fs::path tmp = temporary_files_directory();
  if (!same_mount(tmp, bundle_folder) && may_write(bundle_folder)) return {bundle_folder, true};
  return {tmp, false};
}

UpdateResult<TempDir> TempDir::create(const TempPlace& place, std::string_view prefix) {
  std::mt19937_64 generator{std::random_device{}()};
  fs::path candidate;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    candidate = place.folder / (name_start(place, prefix) + random_suffix(generator));
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      base::UniqueFd lock = lock_directory(candidate);
      if (lock) return TempDir(candidate, std::move(lock));
      // Another installation took it for a leftover between the two steps.
      const int error = errno;
      remove_tree(candidate);
      errno = error;
      break;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  std::ostringstream text;
  text << std::strerror(error) << " at path " << std::quoted(candidate.string());
  return update_error(UpdateError::Kind::io, text.str());
}

UpdateResult<TempDir> TempDir::create(std::string_view prefix) {
  return create(TempPlace{temporary_files_directory(), false}, prefix);
}

TempDir::TempDir(TempDir&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    lock_ = std::move(other.lock_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

void TempDir::remove() {
  if (!path_.empty()) remove_tree(path_);
  path_.clear();
  // Unlocked only once it is gone, so no other installation removes it under us.
  lock_.reset();
}

void TempDir::release() {
  path_.clear();
  lock_.reset();
}

void remove_leftover_temp_dirs(const fs::path& bundle,
                               std::initializer_list<std::string_view> prefixes) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(bundle, error))) return;
  remove_leftovers_in({temporary_files_directory(), false}, prefixes);
  remove_leftovers_in({bundle.parent_path(), true}, prefixes);
}

void remove_leftover_temp_dirs_beside(const fs::path& bundle,
                                      std::initializer_list<std::string_view> prefixes) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(bundle, error))) return;
  remove_leftovers_in({bundle.parent_path(), true}, prefixes);
}

void remove_tree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return;
  // An unpacked bundle may hold read-only directories, which keep their entries from being
  // removed: open them up for their owner, then try once more.
  std::error_code ignored;
  if (!fs::is_symlink(path, ignored))
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::recursive_directory_iterator it(path, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

}  // namespace plomira::update
