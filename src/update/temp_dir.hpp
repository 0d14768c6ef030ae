#pragma once
#include <filesystem>
#include <string_view>

#include "update/update_error.hpp"

namespace plomira::update {

// The directory an installation puts its temporary directories in: `TMPDIR` when set, else /tmp
// (Linux reports no per-user temporary directory). A relative value is taken against the current
// directory, so the result is always absolute.
std::filesystem::path temporary_files_directory();

// A directory of its own in the temporary-files directory, removed with everything in it when
// the owner goes out of scope. Created 0700: the tree it holds is verified content that nobody else
// may add to before it is moved into place.
class TempDir {
 public:
  // `prefix` is followed by six random characters from A-Z, a-z and 0-9; a taken name is retried.
  // A failure reads "<system text> at path \"<path>\"".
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
  void release() { path_.clear(); }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace plomira::update
