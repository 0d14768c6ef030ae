/*
 * Reads scheme, host and port out of address text with light parsing rules, without a full URL
 * parser. On top of that it builds origin text and user-script match patterns, and it classifies a
 * page as local or remote. The classification compares a page with the asset scheme's origin, with
 * the frontend location and with the registered custom schemes.
 */
#include "shell/page_origin.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/ascii.hpp"
#include "shell/schemes.hpp"

namespace plomira::shell {
namespace {

std::optional<int> default_port(std::string_view scheme) {
  // Other schemes have no default, so their port stays empty unless one is written. Two such
  // addresses then compare on scheme and host only.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool valid_scheme(std::string_view scheme) {
  // A scheme is a letter followed by letters, digits, '+', '-' or '.'. Anything else makes the
  // whole address unparseable.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(
      scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

}  // namespace

std::optional<UrlOrigin> parse_url_origin(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = base::ascii_lower(url.substr(0, colon));
  if (!valid_scheme(origin.scheme)) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Without "//" the origin has an empty host and no port. Callers that need a host check for
  // that.
  if (!rest.starts_with("//")) return origin;  // e.g. "about:blank", "data:...": no host
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    // The last '@' is used, so "a@b@host" leaves "host" and any user information is dropped.
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // A bracketed IPv6 host keeps its brackets. After ']' only an empty rest or ":port" is
    // accepted.
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto pc = authority.rfind(':'); pc != std::string_view::npos) {
    // The last colon splits host and port: "example.com:8080" gives "example.com" and "8080".
    host = authority.substr(0, pc);
    port = authority.substr(pc + 1);
  }
  origin.host = base::ascii_lower(host);
  origin.port = default_port(origin.scheme);
  // "host:" with nothing after the colon keeps the scheme's default port.
  if (!port.empty()) {
    int value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port text must parse as an int no greater than 65535. "8080x" or a number too big
    // for int makes the address unparseable.
    if (error != std::errc() || end != port.data() + port.size() || value > 65535) {
      return std::nullopt;
    }
    origin.port = value;
  }
  return origin;
}

std::optional<std::string> web_origin_text(std::string_view url) {
  const auto origin = parse_url_origin(url);
  if (!origin || origin->host.empty()) return std::nullopt;
  std::string text = origin->scheme + "://" + origin->host;
  if (origin->port && origin->port != default_port(origin->scheme)) {
    text += ":" + std::to_string(*origin->port);
  }
  return text;
}

std::optional<std::string> user_script_pattern(std::string_view url) {
  const auto origin = parse_url_origin(url);
  if (!origin || origin->host.empty()) return std::nullopt;
  return origin->scheme + "://" + origin->host + "/*";
}

config::PageOrigin classify_page_origin(std::string_view page_url,
                                        std::string_view frontend_location,
                                        std::span<const std::string_view> custom_schemes) {
  const auto page = parse_url_origin(page_url);
  // Unparseable text is classified as remote.
  if (!page) return config::PageOrigin::remote(std::string(page_url));

  const std::string app_origin = std::string(kAssetScheme) + "://" + std::string(kSchemeHost);
  const auto app = parse_url_origin(app_origin);
  // Only scheme and host are compared here, so any port on the asset scheme's host counts as
  // local.
  if (app && page->scheme == app->scheme && page->host == app->host) {
    return config::PageOrigin::local(std::string(page_url));
  }
  const auto frontend = parse_url_origin(frontend_location.empty() ? std::string_view(app_origin)
                                                                   : frontend_location);
  // The frontend match compares scheme, host and port, so another port on the same host is remote.
  if (frontend && *page == *frontend) return config::PageOrigin::local(std::string(page_url));
  if (std::ranges::any_of(custom_schemes, [&](std::string_view s) {
        // Custom schemes are lower-cased before the comparison, and any host on them is local.
        return base::ascii_lower(s) == page->scheme;
      })) {
    return config::PageOrigin::local(std::string(page_url));
  }
  return config::PageOrigin::remote(std::string(page_url));
}

}  // namespace plomira::shell
