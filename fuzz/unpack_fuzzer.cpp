// A release archive unpacked into a fresh directory. Whatever the archive holds, nothing outside
// that directory is created or changed, and nothing inside it is other than a directory, a regular
// file or a symbolic link, or carries a set-user-id, set-group-id or sticky bit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>

#include "update/unpack.hpp"

using namespace plomira::update;
namespace fs = std::filesystem;

namespace {

// Kind, mode, size and time of every entry below `root`, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    ::lstat(it->path().c_str(), &info);
    tree[it->path().string()] = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) +
                                " " + std::to_string(info.st_mtim.tv_sec) + "." +
                                std::to_string(info.st_mtim.tv_nsec);
  }
  return tree;
}

void check_unpacked(const fs::path& dir) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) std::abort();
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      std::fprintf(stderr, "special file %s\n", it->path().c_str());
      std::abort();
    }
    if ((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
      std::fprintf(stderr, "special bit on %s\n", it->path().c_str());
      std::abort();
    }
    // Make every directory removable and enterable for the clean-up.
    if (S_ISDIR(info.st_mode)) ::chmod(it->path().c_str(), 0700);
  }
  if (error) std::abort();
}

// A sandbox: the extraction directory beside a neighbour with one file in it, both inside a
// directory of their own, made once per process.
struct Sandbox {
  fs::path top, neighbour;
  Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "plomira-unpack-fuzz-XXXXXX").string();
    top = ::mkdtemp(pattern.data());
    neighbour = top / "neighbour";
    fs::create_directory(neighbour);
    FILE* f = std::fopen((neighbour / "file").c_str(), "w");
    std::fputs("untouched", f);
    std::fclose(f);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Sandbox sandbox;
  static const auto before = snapshot(sandbox.top);
  const fs::path dir = sandbox.top / "extracted";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0700);

  (void)unpack_archive(std::as_bytes(std::span(data, size)), dir);

  ::chmod(dir.c_str(), 0700);
  check_unpacked(dir);
  fs::remove_all(dir);
  if (snapshot(sandbox.top) != before) {
    std::fprintf(stderr, "something outside the extraction directory changed\n");
    std::abort();
  }
  return 0;
}
