#pragma once
#include <filesystem>
#include <initializer_list>
#include <string_view>

#include "base/unique_fd.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// The directory an installation puts its temporary directories in: `TMPDIR` when set, else /tmp
// (Linux reports no per-user temporary directory). A relative value is taken against the current
// directory, so the result is always absolute.
std::filesystem::path temporary_files_directory();

// Where an installation's temporary directories go, and whether their names start with a dot.
struct TempPlace {
  std::filesystem::path folder;
  bool hidden = false;
};

// The place for the temporary directories of an installation into `bundle_folder`: the
// temporary-files directory when it lies on the same mount as the bundle folder, so that the
// bundles move by renames. Otherwise (a tmpfs /tmp is common) the bundle folder itself, under
// hidden names, when this user may write there. A folder only the administrator may write to keeps
// the temporary-files directory: the administrator's command copies across file systems.
TempPlace temp_place_for(const std::filesystem::path& bundle_folder);

// A directory of its own, removed with everything in it when the owner goes out of scope. Created
// 0700: the tree it holds is verified content that nobody else may add to before it is moved into
// place. While it is owned it is also locked (an advisory lock on the directory), which tells it
// from the leftovers of an installation that was killed.
class TempDir {
 public:
  // In `place`, named `prefix` (after a dot when the place is hidden) and six random characters
  // from A-Z, a-z and 0-9; a taken name is retried. A failure reads
  // "<system text> at path \"<path>\"".
  static UpdateResult<TempDir> create(const TempPlace& place, std::string_view prefix);
  // The same in the temporary-files directory.
  static UpdateResult<TempDir> create(std::string_view prefix);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Removes the directory now, recursively, ignoring errors.
  void remove();
  // Gives up ownership: the directory stays where it is.
  void release();

 private:
  TempDir(std::filesystem::path path, base::UniqueFd lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}
  std::filesystem::path path_;
  base::UniqueFd lock_;
};

// Removes what interrupted installations left behind: directories named by one of `prefixes` and
// six random characters, in the temporary-files directory or (after a dot) in the bundle's folder,
// that belong to this user and that no running installation holds. While nothing is at `bundle`,
// one of them may hold the only copy of the application, and all are kept.
void remove_leftover_temp_dirs(const std::filesystem::path& bundle,
                               std::initializer_list<std::string_view> prefixes);

// The same in the bundle's folder alone: for the administrator's installer, which never looks in a
// temporary-files directory that users share.
void remove_leftover_temp_dirs_beside(const std::filesystem::path& bundle,
                                      std::initializer_list<std::string_view> prefixes);

// Removes a tree, ignoring errors; read-only directories inside it are opened up for their owner
// first so that their entries can go too. Symbolic links are removed, never followed.
void remove_tree(const std::filesystem::path& path);

}  // namespace plomira::update
