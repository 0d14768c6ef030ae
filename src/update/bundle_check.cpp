/*
 * Checks an unpacked release bundle through directory descriptors opened relative to one another,
 * so each step below the bundle root is resolved with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW rather
 * than by a whole path. check_unpacked_bundle opens the root, then Contents, reads and parses
 * Info.plist, and then compares the identifier, executable name, companions and version with the
 * ExpectedBundle, in that order. The first mismatch returns an archive error built by refused. The
 * helpers share no state, and each descriptor closes when its UniqueFd leaves scope.
 */
#include "update/bundle_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

#include "base/semver.hpp"
#include "base/unique_fd.hpp"
#include "update/info_plist.hpp"

namespace plomira::update {
namespace {

// Every refusal is an archive-kind error whose text begins "the update's bundle", so callers pass
// only the rest, e.g. "has no Contents directory".
std::unexpected<UpdateError> refused(std::string text) {
  return update_error(UpdateError::Kind::archive, "the update's bundle " + std::move(text));
}

// With O_NOFOLLOW the call fails when `name` is a symbolic link, and with O_DIRECTORY when it is
// anything but a directory; either way the UniqueFd comes back empty, which callers test.
base::UniqueFd open_directory(int parent, const char* name) {
  return base::UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The whole regular file `name` in `dir`, or nothing when it is anything else, unreadable or
// larger than an Info.plist can be.
std::optional<std::vector<std::byte>> read_small_file(int dir, const char* name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO or device; S_ISREG below then turns such a
  // file away.
  base::UniqueFd file(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::size_t>(info.st_size) > kMaxInfoPlistSize)
    return std::nullopt;
  // fstat's size fixes the buffer: a file that shrinks during reading hits end of file early and
  // yields nothing, and one that grows is cut at the stat size.
  std::vector<std::byte> data(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t got = ::read(file.get(), data.data() + done, data.size() - done);
    // An interrupted read is retried; any other error, or an early end of file (0), fails the
    // whole read.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    done += static_cast<std::size_t>(got);
  }
  return data;
}

// A regular file its owner may run, not reached through a link.
bool is_executable_file(int dir, const std::string& name) {
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW makes a link report as a link, which S_ISREG rejects; only the owner's
  // execute bit is tested.
  return ::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & S_IXUSR) != 0;
}

// Two versions that both parse compare as parsed values; if either fails to parse, the texts must
// match exactly.
bool same_version(const std::string& stated, const std::string& offered) {
  const auto a = base::parse_semver(stated);
  const auto b = base::parse_semver(offered);
  return a && b ? *a == *b : stated == offered;
}

}  // namespace

UpdateResult<void> check_unpacked_bundle(const std::filesystem::path& bundle,
                                         const ExpectedBundle& expected) {
  // A failed open leaves root empty, so contents stays empty and both cases report the missing
  // Contents directory.
  const base::UniqueFd root(::open(bundle.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const base::UniqueFd contents = root ? open_directory(root.get(), "Contents") : base::UniqueFd();
  if (!contents) return refused("has no Contents directory");
  const auto data = read_small_file(contents.get(), "Info.plist");
  // A missing, oversized or unparsable plist all end in the same refusal.
  const auto info = data ? parse_info_plist(*data) : std::nullopt;
  if (!info) return refused("has no readable Contents/Info.plist");

  // An Info.plist with no identifier is refused whenever one is expected, and value_or("") prints
  // it as "".
  if (expected.identifier && info->identifier != expected.identifier)
    return refused("is another program: \"" + info->identifier.value_or("") + "\", not \"" +
                   *expected.identifier + "\"");
  // The plist's executable wins; only when it names none does the running executable's name stand
  // in.
  const std::string name = info->executable.value_or(expected.executable_name);
  if (!is_plain_file_name(name)) return refused("names no usable executable: \"" + name + "\"");
  if (expected.executable_name_required && name != expected.executable_name)
    return refused("starts by \"" + name + "\", not \"" + expected.executable_name + "\"");
  const base::UniqueFd macos = open_directory(contents.get(), "MacOS");
  if (!macos || !is_executable_file(macos.get(), name))
    return refused("has no executable file Contents/MacOS/" + name);
  // Each companion passes the same name and file checks as the main executable; the first one
  // missing ends the check.
  for (const auto& companion : expected.companions)
    if (!is_plain_file_name(companion) || !is_executable_file(macos.get(), companion))
      return refused("has no executable file Contents/MacOS/" + companion);

  // A bundle that states no version is refused only when one is required; otherwise it also passes
  // the comparison below.
  if (expected.version && expected.version_required && !info->short_version)
    return refused("states no version, the feed offered " + *expected.version);
  // E.g. a stated "1.4.0" against an offered "1.5.0" is refused.
  if (expected.version && info->short_version &&
      !same_version(*info->short_version, *expected.version)) {
    return refused("states version " + *info->short_version + ", the feed offered " +
                   *expected.version);
  }
  return {};
}

}  // namespace plomira::update
