#include "shell/bridge/page_origin.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/url.hpp"
#include "shell/page/schemes.hpp"

namespace plomira::shell {
namespace {

// An address as the engine hands it over, read by the URL parser. The parser repairs what a
// browser's address bar would (blanks, missing or extra slashes, other spellings of a host); an
// address that needed repair is not one the engine reports, so it is not read at all rather than
// read as something it does not say.
struct PageAddress {
  base::Url url;
  bool has_host = false;  // "scheme://host...", not "about:blank" or "data:..."
};

bool has_blank(std::string_view text) {
  return std::ranges::any_of(text, [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// The host and port as written: after "//" and any user name, up to the path, query or fragment.
std::string written_host_and_port(std::string_view after_slashes) {
  std::string_view authority = after_slashes.substr(0, after_slashes.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return base::ascii_lower(authority);
}

std::optional<PageAddress> read_page_address(std::string_view text) {
  if (has_blank(text)) return std::nullopt;
  auto url = base::Url::parse(text);
  if (!url) return std::nullopt;
  std::string_view rest = text.substr(text.find(':') + 1);
  if (!rest.starts_with("//")) return PageAddress{std::move(*url), false};
  rest.remove_prefix(2);
  // The host must be written as the parser reads it (letters aside): no escapes, no short IPv4
  // or long IPv6 forms, and nothing the parser took from elsewhere ("https:///host").
  const std::string written = written_host_and_port(rest);
  const std::string host = base::ascii_lower(url->host());
  if (!written.starts_with(host) || (written.size() > host.size() && written[host.size()] != ':')) {
    return std::nullopt;
  }
  return PageAddress{std::move(*url), true};
}

}  // namespace

std::optional<UrlOrigin> parse_url_origin(std::string_view url) {
  const auto address = read_page_address(url);
  if (!address) return std::nullopt;
  UrlOrigin origin;
  origin.scheme = address->url.scheme();
  if (!address->has_host) return origin;
  // Hosts of the custom schemes keep their case in the URL parser; the origin does not.
  origin.host = base::ascii_lower(address->url.host());
  origin.port = address->url.port_or_known_default();
  return origin;
}

std::optional<std::string> web_origin_text(std::string_view url) {
  const auto address = read_page_address(url);
  if (!address || !address->has_host || address->url.host().empty()) return std::nullopt;
  std::string text = address->url.scheme() + "://" + base::ascii_lower(address->url.host());
  if (const auto port = address->url.port()) text += ":" + std::to_string(*port);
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
  if (!page) return config::PageOrigin::remote(std::string(page_url));

  // The application's own pages: compared as written, the constants being in the form the parser
  // gives (lower case), so no request parses them again.
  if (page->scheme == kAssetScheme && page->host == kSchemeHost) {
    return config::PageOrigin::local(std::string(page_url));
  }
  // Without a planner address no page is the planner's.
  if (const auto frontend =
          frontend_location.empty() ? std::nullopt : parse_url_origin(frontend_location);
      frontend && *page == *frontend) {
    return config::PageOrigin::local(std::string(page_url));
  }
  if (std::ranges::any_of(custom_schemes, [&](std::string_view s) {
        return base::ascii_lower(s) == page->scheme;
      })) {
    return config::PageOrigin::local(std::string(page_url));
  }
  return config::PageOrigin::remote(std::string(page_url));
}

}  // namespace plomira::shell
