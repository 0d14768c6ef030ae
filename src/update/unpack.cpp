#include "update/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"
#include "ports/operating_system.hpp"

namespace plomira::update {
namespace {

using Components = std::vector<std::string>;

// Symbolic links followed while resolving one path, as the kernel allows.
constexpr int max_link_hops = 40;
constexpr mode_t permission_bits = 0777;

struct ArchiveReaderDeleter {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReaderDeleter>;

UpdateError system_error(int error) {
  return UpdateError{UpdateError::Kind::io, std::strerror(error)};
}

UpdateError not_gzip() { return UpdateError{UpdateError::Kind::archive, "invalid gzip header"}; }

UpdateError reader_error(archive* reader) {
  const char* text = archive_error_string(reader);
  return UpdateError{UpdateError::Kind::archive, text != nullptr ? text : "unreadable archive"};
}

// Splits on "/", dropping empty and "." components.
Components split_path(std::string_view path) {
  Components components;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto component = path.substr(0, slash);
    if (!component.empty() && component != ".") components.emplace_back(component);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return components;
}

// The entry path below the bundle directory, or nothing when the entry must be skipped. A leading
// "/" or "." counts as the first component, which is the one dropped.
std::optional<Components> path_below_bundle(const char* entry_path) {
  if (entry_path == nullptr) return std::nullopt;
  const std::string_view path = entry_path;
  Components components;
  if (path.starts_with('/') || path == "." || path.starts_with("./")) {
    components = split_path(path.substr(1));
  } else {
    components = split_path(path);
    if (components.empty()) return std::nullopt;
    components.erase(components.begin());
  }
  if (std::ranges::find(components, "..") != components.end()) return std::nullopt;
  return components;
}

// The extraction directory, opened once; every write goes through descriptors opened from it one
// component at a time without following symbolic links, so no path can lead out of it.
class ExtractionRoot {
 public:
  explicit ExtractionRoot(base::UniqueFd root) : root_(std::move(root)) {}

  int fd() const { return root_.get(); }

  // Opens the directory `components` names, creating missing ones when `create` is set. A symbolic
  // link on the way is followed only while it stays inside: relative text, never climbing above
  // the root. Nothing (no value) means the path leads out and the entry is skipped.
  UpdateResult<std::optional<base::UniqueFd>> open_directory(const Components& components,
                                                             bool create) const {
    std::deque<std::string> pending(components.begin(), components.end());
    Components resolved;
    base::UniqueFd current(::dup(root_.get()));
    if (!current) return std::unexpected(system_error(errno));
    int hops = 0;
    while (!pending.empty()) {
      std::string name = std::move(pending.front());
      pending.pop_front();
      if (name == "..") {
        // Only link text brings ".." here: start again from the root one level up.
        if (resolved.empty()) return std::optional<base::UniqueFd>{};
        resolved.pop_back();
        pending.insert(pending.begin(), resolved.begin(), resolved.end());
        resolved.clear();
        current.reset(::dup(root_.get()));
        if (!current) return std::unexpected(system_error(errno));
        continue;
      }
      const int next =
          ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next >= 0) {
        current.reset(next);
        resolved.push_back(std::move(name));
        continue;
      }
      const int open_error = errno;
      if (open_error == ENOENT && create) {
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
          return std::unexpected(system_error(errno));
        pending.push_front(std::move(name));
        continue;
      }
      struct stat info {};
      if ((open_error == ELOOP || open_error == ENOTDIR) &&
          ::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        if (++hops > max_link_hops) return std::optional<base::UniqueFd>{};
        auto text = read_link(current.get(), name);
        if (!text) return std::unexpected(text.error());
        if (text->empty() || text->starts_with('/')) return std::optional<base::UniqueFd>{};
        // Link text keeps its ".." components: they resolve against the directories walked so far.
        const auto target = split_path(*text);
        pending.insert(pending.begin(), target.begin(), target.end());
        continue;
      }
      if (open_error == ENOENT && !create) return std::optional<base::UniqueFd>{};
      return std::unexpected(system_error(open_error));
    }
    return std::optional<base::UniqueFd>{std::move(current)};
  }

 private:
  static UpdateResult<std::string> read_link(int dir, const std::string& name) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(dir, name.c_str(), text.data(), text.size());
    if (length < 0) return std::unexpected(system_error(errno));
    text.resize(static_cast<std::size_t>(length));
    return text;
  }

  base::UniqueFd root_;
};

// Removes whatever is at `name` unless it is a directory; a directory stays for the caller to
// judge.
int remove_non_directory(int dir, const char* name) {
  struct stat info {};
  if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return ::unlinkat(dir, name, 0) == 0 ? 0 : errno;
}

struct timespec entry_mtime(archive_entry* entry) {
  return {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
}

// Entry names are read as UTF-8 whatever the process's locale: pax headers hold them in UTF-8, and
// the reader converts them to the locale's character set, which in the C locale (the installer's)
// fails for every name beyond ASCII. Only this thread's locale changes, for as long as it lives.
class Utf8NamesLocale {
 public:
  Utf8NamesLocale()
      : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})),
        previous_(utf8_ != locale_t{} ? ::uselocale(utf8_) : locale_t{}) {}
  ~Utf8NamesLocale() {
    if (utf8_ == locale_t{}) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
  }
  Utf8NamesLocale(const Utf8NamesLocale&) = delete;
  Utf8NamesLocale& operator=(const Utf8NamesLocale&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_;
};

class Unpacker {
 public:
  Unpacker(archive* reader, ExtractionRoot root, const std::function<bool()>& stop_requested)
      : reader_(reader), root_(std::move(root)), stop_requested_(stop_requested) {}

  UpdateResult<void> run() {
    archive_entry* entry = nullptr;
    while (true) {
      if (stopped()) return std::unexpected(stopped_error());
      const int status = archive_read_next_header(reader_, &entry);
      if (status == ARCHIVE_EOF) break;
      // A warning or a retry (a damaged header the reader skipped over) means an entry is missing
      // or incomplete: an incomplete bundle must never be installed.
      if (status != ARCHIVE_OK) return std::unexpected(reader_error(reader_));
      if (auto written = write_entry(entry); !written) return written;
    }
    return apply_directory_modes();
  }

 private:
  bool stopped() const { return stop_requested_ && stop_requested_(); }

  static UpdateError stopped_error() {
    return {UpdateError::Kind::cancelled, "the unpacking was stopped"};
  }

  struct DirectoryMode {
    Components path;
    mode_t mode;
  };

  UpdateResult<void> write_entry(archive_entry* entry) {
    auto path = path_below_bundle(archive_entry_pathname(entry));
    if (!path) return {};
    if (const char* link_target = archive_entry_hardlink(entry); link_target != nullptr)
      return write_hard_link(*path, link_target);
    // As a new file of this process would get it: a release never grants more than the umask lets.
    const mode_t mode = archive_entry_perm(entry) & permission_bits & ~umask_;
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        return write_directory(std::move(*path), mode);
      case AE_IFREG:
        return write_file(*path, mode, entry);
      case AE_IFLNK:
        return write_symlink(*path, entry);
      default:
        // Devices, named pipes and sockets have no place in an application bundle.
        return {};
    }
  }

  // Opens the parent of `path`, creating missing directories; nothing when the entry is skipped.
  UpdateResult<std::optional<base::UniqueFd>> open_parent(const Components& path,
                                                          bool create = true) {
    return root_.open_directory(Components(path.begin(), path.end() - 1), create);
  }

  UpdateResult<void> write_directory(Components path, mode_t mode) {
    if (!path.empty()) {
      auto parent = open_parent(path);
      if (!parent) return std::unexpected(parent.error());
      if (!*parent) return {};
      const char* name = path.back().c_str();
      if (const int error = remove_non_directory((*parent)->get(), name);
          error != 0 && error != EISDIR)
        return std::unexpected(system_error(error));
      // Owner-only until every entry is in; the entry's own bits are applied at the end, so that a
      // read-only directory does not stop its contents from being written.
      if (::mkdirat((*parent)->get(), name, 0700) != 0 && errno != EEXIST)
        return std::unexpected(system_error(errno));
    } else {
      root_mode_written_ = true;
    }
    directory_modes_.push_back({std::move(path), mode});
    return {};
  }

  UpdateResult<void> write_file(const Components& path, mode_t mode, archive_entry* entry) {
    if (path.empty()) return {};
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    if (!*parent) return {};
    const int dir = (*parent)->get();
    const char* name = path.back().c_str();
    if (const int error = remove_non_directory(dir, name); error != 0)
      return std::unexpected(system_error(error));
    base::UniqueFd file(
        ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(system_error(errno));

    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      if (stopped()) return std::unexpected(stopped_error());
      const int status = archive_read_data_block(reader_, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status != ARCHIVE_OK) return std::unexpected(reader_error(reader_));
      auto data = static_cast<const char*>(block);
      while (size > 0) {
        const ssize_t written = ::pwrite(file.get(), data, size, offset);
        if (written < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(system_error(errno));
        }
        data += written;
        offset += written;
        size -= static_cast<std::size_t>(written);
      }
    }
    // Sparse entries end in a hole that no block covers.
    if (archive_entry_size_is_set(entry) && ::ftruncate(file.get(), archive_entry_size(entry)) != 0)
      return std::unexpected(system_error(errno));
    if (::fchmod(file.get(), mode) != 0) return std::unexpected(system_error(errno));
    if (archive_entry_mtime_is_set(entry)) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, entry_mtime(entry)};
      if (::futimens(file.get(), times) != 0) return std::unexpected(system_error(errno));
    }
    return {};
  }

  UpdateResult<void> write_symlink(const Components& path, archive_entry* entry) {
    const char* text = archive_entry_symlink(entry);
    if (path.empty() || text == nullptr) return {};
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    if (!*parent) return {};
    const int dir = (*parent)->get();
    const char* name = path.back().c_str();
    if (const int error = remove_non_directory(dir, name); error != 0)
      return std::unexpected(system_error(error));
    // The link is made as stored; its target need not exist (yet), and nothing is done through it.
    if (::symlinkat(text, dir, name) != 0) return std::unexpected(system_error(errno));
    if (archive_entry_mtime_is_set(entry)) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, entry_mtime(entry)};
      if (::utimensat(dir, name, times, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(system_error(errno));
    }
    return {};
  }

  // Links only to a regular file already unpacked inside the extraction directory; anything else
  // (a target outside, a directory, a link to a device) is skipped.
  UpdateResult<void> write_hard_link(const Components& path, const char* target_path) {
    auto target = path_below_bundle(target_path);
    if (path.empty() || !target || target->empty()) return {};
    auto target_parent = open_parent(*target, false);
    if (!target_parent) return std::unexpected(target_parent.error());
    if (!*target_parent) return {};
    struct stat info {};
    const char* target_name = target->back().c_str();
    if (::fstatat((*target_parent)->get(), target_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
      return {};
    auto parent = open_parent(path);
    if (!parent) return std::unexpected(parent.error());
    if (!*parent) return {};
    const char* name = path.back().c_str();
    if (const int error = remove_non_directory((*parent)->get(), name); error != 0)
      return std::unexpected(system_error(error));
    if (::linkat((*target_parent)->get(), target_name, (*parent)->get(), name, 0) != 0)
      return std::unexpected(system_error(errno));
    return {};
  }

  // Deepest first, so that a directory without search permission is closed only after everything
  // below it has its bits. A bundle without its own entry gets what a new directory would get.
  UpdateResult<void> apply_directory_modes() {
    if (!root_mode_written_) directory_modes_.push_back({{}, 0777 & ~umask_});
    // Among equally deep entries the archive's order stays, so a directory named twice ends with
    // its last mode, as tar leaves it. (An order of indices rather than stable_sort, whose buffer
    // the standard library marks deprecated in C++23.)
    std::vector<std::size_t> order(directory_modes_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::sort(order, [this](std::size_t a, std::size_t b) {
      const std::size_t depth_a = directory_modes_[a].path.size();
      const std::size_t depth_b = directory_modes_[b].path.size();
      return depth_a != depth_b ? depth_a > depth_b : a < b;
    });
    for (const std::size_t index : order) {
      const auto& [path, mode] = directory_modes_[index];
      auto dir = root_.open_directory(path, false);
      if (!dir) return std::unexpected(dir.error());
      if (!*dir) continue;
      if (::fchmod((*dir)->get(), mode) != 0) return std::unexpected(system_error(errno));
    }
    return {};
  }

  archive* reader_;
  ExtractionRoot root_;
  const std::function<bool()>& stop_requested_;
  std::vector<DirectoryMode> directory_modes_;
  bool root_mode_written_ = false;
  const mode_t umask_ = static_cast<mode_t>(ports::file_creation_mask());
};

}  // namespace

UpdateResult<void> unpack_archive(std::span<const std::byte> archive,
                                  const std::filesystem::path& extraction_dir,
                                  const std::function<bool()>& stop_requested) {
  base::UniqueFd root(::open(extraction_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root) return std::unexpected(system_error(errno));

  // Set before the reader exists: it settles its character set at its first header.
  const Utf8NamesLocale utf8_names;
  ArchiveReader reader(archive_read_new());
  if (!reader) return std::unexpected(system_error(ENOMEM));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK)
    return std::unexpected(reader_error(reader.get()));
  // The reader also passes an uncompressed stream through; a release archive is gzip and nothing
  // else. The layers are known once the reader is open: gzip, then the raw bytes below it.
  if (archive_filter_count(reader.get()) != 2 ||
      archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
    return std::unexpected(not_gzip());
  return Unpacker(reader.get(), ExtractionRoot(std::move(root)), stop_requested).run();
}

}  // namespace plomira::update
