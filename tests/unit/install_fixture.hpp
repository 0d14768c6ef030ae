#pragma once
// Shared by the installation tests: a scratch directory, release archives made with GNU tar or
// crafted entry by entry, and a snapshot of a file tree to compare before and after.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.hpp"

namespace plomira::update::testing {

namespace fs = std::filesystem;

inline void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::byte> read_bytes(const fs::path& path) {
  const std::string text = read_file(path);
  const auto* data = reinterpret_cast<const std::byte*>(text.data());
  return {data, data + text.size()};
}

// An XML Info.plist as our builds write it; an empty value leaves its key out.
inline std::string info_plist(const std::string& executable, const std::string& version,
                              const std::string& identifier = "localhost.planner") {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  if (!identifier.empty())
    text += "\t<key>CFBundleIdentifier</key>\n\t<string>" + identifier + "</string>\n";
  if (!executable.empty())
    text += "\t<key>CFBundleExecutable</key>\n\t<string>" + executable + "</string>\n";
  if (!version.empty())
    text += "\t<key>CFBundleShortVersionString</key>\n\t<string>" + version + "</string>\n";
  return text + "</dict>\n</plist>\n";
}

// Runs a program found on the search path and returns its exit status.
inline int run(const std::vector<std::string>& arguments) {
  auto process =
      base::start_process(arguments.front(), arguments, base::ProgramLookup::search_path);
  return process ? base::wait_for_exit(*process) : -1;
}

// A directory under /tmp (or `parent`) that everyone may enter (the unprivileged tests need that),
// removed at the end of the test.
class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& parent = fs::temp_directory_path()) {
    std::string pattern = (parent / "plomira-install-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    fs::permissions(path_, fs::perms(0755));
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets TMPDIR for the scope of one test.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// Sets the process's umask for as long as it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t previous_;
};

// Packs `dir` with GNU tar into a gzip-compressed release archive whose top directory is `dir`'s
// own name, in name order.
inline std::vector<std::byte> tar_gz_of(const fs::path& dir, const fs::path& out) {
  EXPECT_EQ(run({"tar", "--sort=name", "-czf", out.string(), "-C", dir.parent_path().string(),
                 dir.filename().string()}),
            0);
  return read_bytes(out);
}

// Crafts archives GNU tar would never write: hostile paths, links out, owners, attributes.
class CraftedArchive {
 public:
  CraftedArchive() : writer_(archive_write_new(), archive_write_free) {
    archive_write_add_filter_gzip(writer_.get());
    archive_write_set_format_pax(writer_.get());
    archive_write_open_memory(writer_.get(), buffer_.data(), buffer_.size(), &used_);
  }

  CraftedArchive& directory(const std::string& path, mode_t mode = 0755) {
    return add(path, AE_IFDIR, mode, {});
  }
  CraftedArchive& file(const std::string& path, const std::string& content, mode_t mode = 0644) {
    return add(path, AE_IFREG, mode, content);
  }
  CraftedArchive& symlink(const std::string& path, const std::string& target) {
    return add(path, AE_IFLNK, 0777, {},
               [&](archive_entry* e) { archive_entry_set_symlink(e, target.c_str()); });
  }
  CraftedArchive& hardlink(const std::string& path, const std::string& target) {
    return add(path, AE_IFREG, 0644, {}, [&](archive_entry* e) {
      archive_entry_set_hardlink(e, target.c_str());
      archive_entry_set_size(e, 0);
    });
  }
  CraftedArchive& fifo(const std::string& path) { return add(path, AE_IFIFO, 0644, {}); }
  CraftedArchive& owned_file_with_xattr(const std::string& path, uid_t owner) {
    return add(path, AE_IFREG, 0644, "owned", [&](archive_entry* e) {
      archive_entry_set_uid(e, owner);
      archive_entry_set_gid(e, owner);
      archive_entry_xattr_add_entry(e, "user.plomira", "x", 1);
    });
  }

  std::vector<std::byte> bytes() {
    archive_write_close(writer_.get());
    return {buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(used_)};
  }

 private:
  template <class Extra = void (*)(archive_entry*)>
  CraftedArchive& add(
      const std::string& path, mode_t type, mode_t mode, const std::string& content,
      Extra extra = [](archive_entry*) {}) {
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(entry.get(), path.c_str());
    archive_entry_set_filetype(entry.get(), type);
    archive_entry_set_perm(entry.get(), mode);
    archive_entry_set_mtime(entry.get(), 1'000'000'000, 0);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
    extra(entry.get());
    archive_write_header(writer_.get(), entry.get());
    if (!content.empty()) archive_write_data(writer_.get(), content.data(), content.size());
    return *this;
  }

  std::vector<std::byte> buffer_ = std::vector<std::byte>(1 << 20);
  std::size_t used_ = 0;
  std::unique_ptr<archive, int (*)(archive*)> writer_;
};

// Everything that tells one file tree from another: kinds, modes, owners, contents, link texts,
// modification times.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  auto describe = [](const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::string("missing");
    std::ostringstream text;
    text << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":" << info.st_gid << " "
         << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec << " ";
    if (S_ISLNK(info.st_mode)) text << "-> " << fs::read_symlink(path).string();
    if (S_ISREG(info.st_mode)) text << read_file(path);
    return text.str();
  };
  tree["."] = describe(root);
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error))
    tree[it->path().lexically_relative(root).string()] = describe(it->path());
  return tree;
}

inline std::vector<std::string> entries_of(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace plomira::update::testing
