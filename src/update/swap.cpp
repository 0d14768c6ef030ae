#include "update/swap.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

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
  return "/bin/mv -fT -- " + bundle + " " + aside + " || exit 1\n" + "/bin/rm -rf -- " + bundle +
         "\n" + "if /bin/mv -fT -- " + unpacked + " " + bundle + "; then\n" +
         "  /bin/chown -R -h --reference=" + aside + " -- " + bundle + "\n" + "  /bin/rm -rf -- " +
         aside + "\n" + "  /bin/touch -c -- " + bundle + "\n" + "  exit 0\n" + "fi\n" +
         "/bin/mv -fT -- " + aside + " " + bundle + "\n" + "exit 1\n";
}

}  // namespace plomira::update
