#include "update/swap.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "update/shell_quote.hpp"

namespace plomira::update {

UpdateResult<void> move_new_bundle_in(const SwapPaths& paths) {
  std::error_code error;
  std::filesystem::remove_all(paths.bundle, error);
  if (!error && std::rename(paths.unpacked.c_str(), paths.bundle.c_str()) == 0) return {};
  const std::string text = error ? error.message() : std::strerror(errno);
  std::filesystem::remove_all(paths.bundle, error);
  std::rename(paths.aside.c_str(), paths.bundle.c_str());
  return update_error(UpdateError::Kind::io, text);
}

std::string privileged_swap_command(const SwapPaths& paths) {
  const std::string bundle = shell_quote(paths.bundle.string());
  const std::string aside = shell_quote(paths.aside.string());
  const std::string unpacked = shell_quote(paths.unpacked.string());
  // -T: a directory at the destination is replaced, never moved into. -h: links inside the new
  // bundle change owner themselves; what they point at is left alone. The bundle is touched here
  // as well, since the user may not be allowed to once it belongs to the old owner.
  const std::vector<std::string> lines = {
      "/bin/mv -fT -- " + bundle + " " + aside + " || exit 1",
      "/bin/rm -rf -- " + bundle,
      "if /bin/mv -fT -- " + unpacked + " " + bundle + "; then",
      "  /bin/chown -R -h --reference=" + aside + " -- " + bundle,
      "  /bin/rm -rf -- " + aside,
      "  /bin/touch -c -- " + bundle,
      "  exit 0",
      "fi",
      "/bin/mv -fT -- " + aside + " " + bundle,
      "exit 1",
  };
  std::string command;
  for (const auto& line : lines) command += line + "\n";
  return command;
}

}  // namespace plomira::update
