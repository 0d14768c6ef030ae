// plomira-release pack: makes the release archive, a gzip-compressed tar whose one top directory is
// the application bundle.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "command.hpp"
#include "release_mode.hpp"

namespace plomira::release_tool {
namespace {

namespace fs = std::filesystem;

// Deleters that let unique_ptr free libarchive's writer and entries on every return path.
struct ArchiveWriterDeleter {
  void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

// Writes bundle entries one at a time into an open libarchive writer it does not own.
class ReleaseArchiveWriter {
 public:
  explicit ReleaseArchiveWriter(archive* writer) : writer_(writer) {}

  // Adds the file at `source` (never following a symbolic link) under `name`. Empty on success,
  // else the reason.
  std::string add(const fs::path& source, const std::string& name) {
    struct stat info {};
    // lstat, so a symbolic link is described as itself, not as its target.
    if (::lstat(source.c_str(), &info) != 0) return source.string() + ": " + std::strerror(errno);
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    // Owner, times and type come from the file; the mode is replaced next.
    archive_entry_copy_stat(entry.get(), &info);
    // The installed bundle takes these modes: never a group- or world-writable one.
    archive_entry_set_perm(entry.get(), release_mode(info.st_mode));
    archive_entry_set_pathname(entry.get(), name.c_str());
    if (S_ISLNK(info.st_mode)) {
      std::error_code error;
      const auto target = fs::read_symlink(source, error);
      if (error) return source.string() + ": " + error.message();
      archive_entry_set_symlink(entry.get(), target.c_str());
    } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return source.string() + ": not a file, directory or symbolic link";
    }
    // Every entry stands alone: the unpacker takes no hard links on trust.
    archive_entry_set_nlink(entry.get(), 1);
    // Warnings are accepted; only ARCHIVE_FAILED or worse stops the archive.
    if (archive_write_header(writer_, entry.get()) < ARCHIVE_WARN)
      return archive_error_string(writer_);
    // Only regular files carry data; directories and links are header-only.
    if (S_ISREG(info.st_mode)) return copy_data(source);
    return {};
  }

 private:
  std::string copy_data(const fs::path& source) {
    // O_NOFOLLOW makes the open fail if the path became a symbolic link after the lstat.
    base::UniqueFd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return source.string() + ": " + std::strerror(errno);
    std::vector<char> buffer(1 << 20);
    while (true) {
      const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return source.string() + ": " + std::strerror(errno);
      if (got == 0) return {};
      if (archive_write_data(writer_, buffer.data(), static_cast<std::size_t>(got)) < 0)
        return archive_error_string(writer_);
    }
  }

  archive* writer_;
};

int run_pack(std::span<const std::string_view> args) {
  if (args.size() != 3 || args[1] != "-o")
    return fail("usage: plomira-release pack BUNDLE_DIR -o ARCHIVE.tar.gz");
  // A trailing slash survives normalization and leaves an empty filename: "out/Foo.app/" takes the
  // parent "out/Foo.app", so the top directory is "Foo.app".
  const fs::path bundle = fs::path(args[0]).lexically_normal();
  const fs::path bundle_dir = bundle.has_filename() ? bundle : bundle.parent_path();
  const std::string top = bundle_dir.filename().string();
  // A bundle given as "." or ".." has no usable name to put at the top.
  if (top.empty() || top == "." || top == "..")
    return fail("cannot name the bundle directory of " + bundle.string());
  std::error_code error;
  // symlink_status refuses a link that points at a directory.
  if (!fs::is_directory(fs::symlink_status(bundle_dir, error)))
    return fail(bundle_dir.string() + ": not a directory");

  // Sorted, so that the same bundle always gives the same entry order.
  std::vector<fs::path> contents;
  // The iterator does not descend into linked directories; the links themselves are listed and
  // added as links.
  for (fs::recursive_directory_iterator it(bundle_dir, error), end; !error && it != end;
       it.increment(error))
    contents.push_back(it->path().lexically_relative(bundle_dir));
  if (error) return fail(bundle_dir.string() + ": " + error.message());
  // Paths compare element by element, so each directory's entry is written before its contents.
  std::ranges::sort(contents);

  std::unique_ptr<archive, ArchiveWriterDeleter> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  // Restricted pax: plain ustar headers, with pax extended headers only for what ustar cannot
  // hold.
  archive_write_set_format_pax_restricted(writer.get());
  const std::string out(args[2]);
  if (archive_write_open_filename(writer.get(), out.c_str()) != ARCHIVE_OK)
    return fail(archive_error_string(writer.get()));

  ReleaseArchiveWriter release(writer.get());
  // The top directory goes first, named with a trailing slash.
  if (auto problem = release.add(bundle_dir, top + "/"); !problem.empty()) return fail(problem);
  for (const auto& relative : contents) {
    if (auto problem = release.add(bundle_dir / relative, top + "/" + relative.string());
        !problem.empty())
      return fail(problem);
  }
  // Closing writes the gzip trailer; a failure here leaves the archive incomplete.
  if (archive_write_close(writer.get()) != ARCHIVE_OK)
    return fail(archive_error_string(writer.get()));
  return 0;
}

const bool registered = register_command("pack", "BUNDLE_DIR -o ARCHIVE.tar.gz", run_pack);

}  // namespace
}  // namespace plomira::release_tool
