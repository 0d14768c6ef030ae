#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/permissions.hpp"

namespace plomira::shell {

// The parts of an absolute address that decide whether two pages share an origin. Scheme and host
// are lower-cased; the port is the explicit one or the scheme's default (none for other schemes).
struct UrlOrigin {
  std::string scheme;
  std::string host;
  std::optional<int> port;

  bool operator==(const UrlOrigin&) const = default;
};

// Nothing when the text is not an absolute address with a scheme (or its port is malformed).
std::optional<UrlOrigin> parse_url_origin(std::string_view url);

// Local when the page is on the application's own scheme origin, on the frontend location's
// scheme, host and port (any path), or on one of the registered custom schemes; else remote.
// An empty frontend location falls back to the application's own scheme origin.
config::PageOrigin classify_page_origin(std::string_view page_url,
                                        std::string_view frontend_location,
                                        std::span<const std::string_view> custom_schemes);

}  // namespace plomira::shell
