/*
 * Answers process facts from Linux sources: the path execve was given, the arguments from
 * /proc/self/cmdline, the umask from /proc/self/status, and a swap of two paths through renameat2.
 */
#include "ports/operating_system.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/auxv.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace plomira::ports {

std::string started_as() {
  // What execve was given; /proc/self/exe would already be resolved.
  const char* path = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return path ? path : "";
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> args;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The file ends each argument with a NUL, so "a\0b\0" splits into "a" and "b"; a last piece
  // without its NUL is kept too.
  const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    args.push_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

unsigned file_creation_mask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("Umask:"))
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

std::expected<bool, int> exchange_names(const std::filesystem::path& a,
                                        const std::filesystem::path& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  const int error = errno;
  // The file system (or an older kernel) cannot exchange names.
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return false;
  return std::unexpected(error);
}

}  // namespace plomira::ports
