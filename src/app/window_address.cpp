/*
 * Turns a window's configured URL into the address its web view loads. External URLs pass through
 * unchanged; application paths are joined to the frontend location's path, dot segments are
 * removed, and the origin is kept.
 */
#include "app/window_address.hpp"

namespace plomira::app {
namespace {

// Reference resolution of a path-only reference (RFC 3986, section 5.2) against `base`.
std::string resolve_path(const base::Url& base, const std::string& reference) {
  std::string path;
  if (reference.starts_with('/')) {
    path = reference;
  } else {
    // A relative reference replaces the base path's last segment, so base /app/index.html with
    // a.html gives /app/a.html.
    path = base.path().substr(0, base.path().rfind('/') + 1) + reference;
  }
  // Remove dot segments.
  std::string out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t next = path.find('/', pos + 1);
    if (next == std::string::npos) next = path.size();
    const std::string segment = path.substr(pos, next - pos);  // "/name"
    if (segment == "/.") {
      if (next == path.size()) out += '/';
    } else if (segment == "/..") {
      // Drops the last segment written so far; at the root, out stays empty. For example, /a/b/..
      // gives /a/, and /a/../.. gives /.
      out.erase(out.empty() ? 0 : out.rfind('/'));
      if (next == path.size()) out += '/';
    } else {
      out += segment;
    }
    pos = next;
  }
  return base.origin() + (out.empty() ? "/" : out);
}

}  // namespace

std::string window_address(const config::WindowUrl& url, const config::BuildConfig& build) {
  if (url.kind == config::WindowUrl::Kind::external) return url.value;
  if (url.value == "index.html") return build.frontend_dist.href();
  return resolve_path(build.frontend_dist, url.value);
}

}  // namespace plomira::app
