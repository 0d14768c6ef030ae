#include "config/address.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace plomira::config {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Unlike base::Url, ftp has no default here, so its port is always kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "http" || scheme == "ws") return 80;
  return std::nullopt;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::ranges::all_of(
      scheme, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Host names and IPv4 literals; IPv6 literals in brackets.
bool valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // The bracketed text is checked only for hex digits, colons and dots, not parsed as an
    // address.
    return host.size() > 2 && host.back() == ']' &&
           std::ranges::all_of(host.substr(1, host.size() - 2), [](unsigned char c) {
             return std::isxdigit(c) || c == ':' || c == '.';
           });
  }
  return std::ranges::all_of(host, [](unsigned char c) {
    // Bytes of 0x80 and above are accepted as they are.
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
  });
}

bool valid_rest(std::string_view text) {
  // The whole remainder after "://" is checked, so one blank anywhere refuses the address.
  return std::ranges::none_of(text,
                              [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

}  // namespace

std::string Address::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::string Address::to_string() const {
  std::string out = origin() + path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::expected<Address, std::string> parse_address(std::string_view text) {
  const auto fail = [&](std::string_view why) {
    return std::unexpected("invalid address `" + std::string(text) + "`: " + std::string(why));
  };
  // Text before the first "://" is the scheme; an empty one fails valid_scheme.
  const auto separator = text.find("://");
  if (separator == std::string_view::npos) return fail("relative address without a base");
  Address address;
  address.scheme = lower(text.substr(0, separator));
  if (!valid_scheme(address.scheme)) return fail("invalid scheme");

  std::string_view rest = text.substr(separator + 3);
  if (!valid_rest(rest)) return fail("invalid character");
  // The authority ends at the first '/', '?' or '#', and rest keeps that delimiter.
  const auto authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return fail("credentials are not allowed");

  std::string_view host = authority;
  const auto colon = authority.rfind(':');
  // A colon followed later by ']' is inside an IPv6 literal, so "[::1]" has no port and
  // "[::1]:8080" has one.
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view port_text = authority.substr(colon + 1);
    if (!port_text.empty()) {
      unsigned value = 0;
      const auto [end, ec] =
          std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
      // The whole text must be digits: "8o" stops early and fails, and values beyond unsigned fail
      // with an error code.
      if (ec != std::errc{} || end != port_text.data() + port_text.size() || value > 65535) {
        return fail("invalid port number");
      }
      address.port = static_cast<std::uint16_t>(value);
    }
  }
  address.host = lower(host);
  if (!valid_host(address.host)) return fail("empty or invalid host");
  if (address.port && address.port == default_port(address.scheme)) address.port.reset();

  // The fragment comes off first, so a '?' inside it stays in the fragment.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
    address.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    address.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  address.path = rest.empty() ? "/" : std::string(rest);
  return address;
}

}  // namespace plomira::config
