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

// Read by the URL parser (base::Url). Nothing when the text is not an absolute address, or is not
// written as the engine writes addresses: blanks or control characters, a host after anything but
// exactly "//", or a host in another spelling than its plain one (escapes, "127.1", "[0:0::1]").
// Addresses without "//" ("about:blank", "data:...") have no host and no port.
std::optional<UrlOrigin> parse_url_origin(std::string_view url);

// The origin as a page's location.origin writes it ("https://host", "https://host:8443"): the port
// only when it is not the scheme's default. Nothing for an address without a host.
std::optional<std::string> web_origin_text(std::string_view url);

// The engine's user-script pattern for every document on the address's scheme and host
// ("https://host/*"). The engine's patterns cannot name a port, so a script given this pattern
// still checks location.origin itself.
std::optional<std::string> user_script_pattern(std::string_view url);

// Local when the page is on the application's own scheme origin, on the frontend location's
// scheme, host and port (any path), or on one of the registered custom schemes; else remote.
// An empty frontend location falls back to the application's own scheme origin.
config::PageOrigin classify_page_origin(std::string_view page_url,
                                        std::string_view frontend_location,
                                        std::span<const std::string_view> custom_schemes);

}  // namespace plomira::shell
