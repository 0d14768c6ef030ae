/*
 * Parses an absolute URL text into a Url in one pass. It strips blanks, reads the scheme, takes
 * the fragment and query off the end, then splits what remains into authority and path. Each
 * component is percent-encoded with its own set, and hosts are normalised: domains lower-cased,
 * numeric hosts rewritten as dotted IPv4, IPv6 compressed. Parse fills the fields and then calls
 * serialise, which rebuilds href_ from them; equality compares only that text.
 */
#include "base/url.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/ascii.hpp"
#include "base/percent_encoding.hpp"

namespace plomira::base {
namespace {

using Error = std::unexpected<std::string>;

// Schemes with a default port; parse drops a written port equal to it, and origin treats a scheme
// without one as having an opaque origin.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Leading and trailing C0 controls and spaces go; tabs and newlines anywhere go.
std::string clean_input(std::string_view text) {
  // Any byte up to 0x20 counts, which covers every C0 control and the space; the cast keeps bytes
  // of 0x80 and above from reading as negative.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out;
  for (char c : text) {
    // Only tab, LF and CR are removed from the interior; other controls stay and are
    // percent-encoded later by their component's set.
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// ---- hosts ----

std::expected<std::uint64_t, std::string> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return Error("invalid IPv4 address");
  int radix = 10;
  // "0x7f" is read in base 16 as 127, and "010" in base 8 as 8. A lone "0" stays decimal. A bare
  // "0x" leaves no digits and yields 0.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    // Letters map to 10 and up, and every other character maps to 99, so a digit not valid in the
    // radix fails the next check.
    int digit = is_ascii_digit(c) ? c - '0' : (is_ascii_alpha(c) ? ascii_lower(c) - 'a' + 10 : 99);
    if (digit >= radix) return Error("invalid IPv4 address");
    value = value * radix + digit;
    // Checking after every digit keeps value at most 0xFFFFFFFF before the next multiply, so the
    // uint64 never overflows.
    if (value > 0xFFFFFFFFull) return Error("invalid IPv4 address");
  }
  return value;
}

// Always returns at least one part: empty text gives one empty part, and "a..b" gives "a", "",
// "b".
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A domain whose last label is a number is read as an IPv4 address, in any of the historic forms
// (0x7f.1, 2130706433, ...).
bool ends_in_number(std::string_view domain) {
  // One empty label from a final dot is dropped, so "1.2.3.4." is judged by "4"; split never
  // returns an empty list, so back() below has an element.
  auto labels = split(domain, '.');
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  auto last = labels.back();
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  // A label that is not all digits counts only as a hex number that parses, so "foo.0x7f" is
  // numeric and "example.com" is not.
  return parse_ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

std::expected<std::string, std::string> parse_ipv4(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  // At most four parts after a single trailing empty one is dropped; an empty part elsewhere, as
  // in "1..2", fails in parse_ipv4_number.
  if (parts.size() > 4) return Error("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return Error(n.error());
    numbers.push_back(*n);
  }
  // Every part but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Error("invalid IPv4 address");
  }
  // The last part fills the bytes left over: below 2^32 alone, 2^24 after one part, 2^16 after
  // two, 2^8 after three.
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) {
    return Error("invalid IPv4 address");
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::expected<std::string, std::string> parse_ipv6(std::string_view inside) {
  std::array<unsigned char, 16> bytes{};
  std::string text(inside);
  // The text is copied for its terminating NUL; inet_pton both validates and yields the 16 bytes
  // in network order.
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return Error("invalid IPv6 address");
  std::array<unsigned, 8> pieces{};
  // Each pair of bytes, high byte first, forms one 16-bit piece.
  for (int i = 0; i < 8; ++i) pieces[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
  // The longest run of two or more zero pieces is written as "::".
  int best_start = -1, best_len = 1;
  // best_len starts at 1, so only runs of two or more zero pieces qualify. The strict comparison
  // keeps the first of equal runs: in 1:0:0:2:0:0:0:3 the run at piece 4 wins.
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_len) best_start = i, best_len = j - i;
    i = j;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // Elsewhere the previous piece's trailing colon supplies the first half of "::". Tracing:
      // "[1:0:0:2::3]", "[::1]" and "[1::]".
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    char hex[8];
    // Lower-case hex without leading zeros; at most four digits, so eight bytes hold them.
    std::snprintf(hex, sizeof hex, "%x", pieces[i]);
    out += hex;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return Error("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // A non-special host may still carry '%', because the lambda forbids it only for domains.
  constexpr std::string_view forbidden_host = " #/:<>?@[\\]^|";
  auto forbidden = [&](unsigned char c, bool domain) {
    return c < 0x20 || c == 0x7F ||
           forbidden_host.find(static_cast<char>(c)) != std::string_view::npos ||
           (domain && c == '%');
  };
  // An opaque host is checked, then percent-encoded for C0 controls, but not lower-cased or
  // decoded.
  if (!special) {
    for (char c : input) {
      if (forbidden(static_cast<unsigned char>(c), false)) return Error("invalid domain character");
    }
    return percent_encode(input, EncodeSet::c0_control);
  }
  // Decoding comes before the checks, so an encoded forbidden byte, such as "%25" becoming '%', is
  // caught like a literal one.
  std::string domain = *percent_decode(input, StrayPercent::kept);
  for (char& c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return Error("invalid international domain name");
    if (forbidden(static_cast<unsigned char>(c), true)) return Error("invalid domain character");
    c = ascii_lower(c);
  }
  if (domain.empty()) return Error("empty host");
  // A numeric last label commits the host to IPv4, so "foo.123" fails as a whole instead of
  // staying a domain.
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// ---- paths ----

bool single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// Any mix of literal and encoded dots counts, in either case, for "..".
bool double_dot(std::string_view s) {
  const std::string l = ascii_lower(s);
  return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves "." and ".." and encodes each segment. `text` is the path after the authority.
std::string parse_path(std::string_view text, bool special) {
  // A non-special URL may have an empty path. A special one always gets at least "/": empty text
  // splits into one empty segment.
  if (!special && text.empty()) return {};
  // Only one leading slash is dropped, because each kept segment is written back with its own "/".
  if (!text.empty() && (text[0] == '/' || (special && text[0] == '\\'))) text.remove_prefix(1);
  std::string unified(text);
  if (special) std::ranges::replace(unified, '\\', '/');
  auto parts = split(unified, '/');
  std::vector<std::string> segments;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // ".." removes the previous segment but never climbs above the root. As the last part it
    // leaves an empty segment, so "/a/b/.." becomes "/a/".
    if (double_dot(parts[i])) {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (single_dot(parts[i])) {
      if (last) segments.emplace_back();
    } else {
      // Empty parts from "//" are kept as empty segments.
      segments.push_back(percent_encode(parts[i], EncodeSet::path));
    }
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path;
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view raw) {
  // rest views into this local copy; every field stored on url is its own string.
  const std::string input = clean_input(raw);
  std::string_view rest = input;

  // Scheme.
  auto colon = rest.find(':');
  // Without a valid scheme there is no base to resolve against, so such text is refused as
  // relative.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(rest[0]) ||
      !std::all_of(rest.begin(), rest.begin() + colon, [](char c) {
        return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return Error("relative URL without a base");
  }
  Url url;
  url.scheme_ = ascii_lower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);
  const bool special = special_scheme(url.scheme_);
  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };

  // Fragment and query come off the end first; what is left is authority and path.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment_ = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query_ = percent_encode(rest.substr(question + 1),
                                special ? EncodeSet::special_query : EncodeSet::query);
    rest = rest.substr(0, question);
  }

  bool authority = false;
  // Special schemes other than file take any number of slashes or backslashes, including none:
  // "http:example.com" still has an authority.
  if (special && url.scheme_ != "file") {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    authority = true;
  } else if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
    rest.remove_prefix(2);
    authority = true;
  }

  if (authority) {
    url.has_authority_ = true;
    auto end = std::ranges::find_if(rest, is_slash);
    std::string_view auth(rest.begin(), end);
    rest = std::string_view(end, rest.end());
    // The last '@' splits off the userinfo; earlier ones stay in it and are percent-encoded.
    if (auto at = auth.rfind('@'); at != std::string_view::npos) {
      auto userinfo = auth.substr(0, at);
      auth.remove_prefix(at + 1);
      // The first colon of the userinfo separates username from password.
      auto sep = userinfo.find(':');
      url.username_ = percent_encode(userinfo.substr(0, sep), EncodeSet::userinfo);
      if (sep != std::string_view::npos) {
        url.password_ = percent_encode(userinfo.substr(sep + 1), EncodeSet::userinfo);
      }
    }
    // The port follows the last colon outside an IPv6 literal.
    std::string_view host_text = auth, port_text;
    bool has_port = false;
    auto bracket = auth.rfind(']');
    auto port_colon = auth.rfind(':');
    // A colon counts as the port separator only after the last ']': "[::1]" has no port,
    // "[::1]:8080" has 8080.
    if (port_colon != std::string_view::npos &&
        (bracket == std::string_view::npos || port_colon > bracket)) {
      host_text = auth.substr(0, port_colon);
      port_text = auth.substr(port_colon + 1);
      has_port = true;
    }
    // A file host takes no port or credentials. "localhost" becomes an empty host, and an empty
    // host is accepted.
    if (url.scheme_ == "file") {
      if (has_port || !url.username_.empty() || !url.password_.empty()) {
        return Error("invalid file URL host");
      }
      if (!host_text.empty()) {
        auto host = parse_host(host_text, true);
        if (!host) return Error(host.error());
        url.host_ = *host == "localhost" ? "" : *host;
      }
    } else {
      if (host_text.empty()) {
        if (special || has_port || !url.username_.empty() || !url.password_.empty()) {
          return Error("empty host");
        }
      } else {
        auto host = parse_host(host_text, special);
        if (!host) return Error(host.error());
        url.host_ = std::move(*host);
      }
      if (has_port && !port_text.empty()) {
        if (!std::ranges::all_of(port_text, is_ascii_digit)) return Error("invalid port number");
        unsigned long value = 0;
        for (char c : port_text) {
          value = value * 10 + (c - '0');
          // Checked per digit, so leading zeros are allowed ("0080" is 80) and large inputs cannot
          // overflow.
          if (value > 65535) return Error("invalid port number");
        }
        if (default_port(url.scheme_) != value) url.port_ = static_cast<std::uint16_t>(value);
      }
    }
    url.path_ = parse_path(rest, special);
  } else if (special || (!rest.empty() && rest.front() == '/')) {
    url.has_authority_ = url.scheme_ == "file";  // "file:/x" is written "file:///x"
    url.path_ = parse_path(rest, special);
  } else {
    url.path_ = percent_encode(rest, EncodeSet::c0_control);  // an opaque path ("mailto:x@y")
  }
  url.serialise();
  return url;
}

void Url::serialise() {
  href_ = scheme_ + ":";
  if (has_authority_) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ":" + password_;
      href_ += "@";
    }
    href_ += host_;
    if (port_) href_ += ":" + std::to_string(*port_);
  } else if (path_.starts_with("//")) {
    // "foo:/.//x" has no authority and the path "//x", and this keeps it serialising back to the
    // same text.
    href_ += "/.";  // keeps a path that starts with "//" from reading as an authority
  }
  href_ += path_;
  if (query_) href_ += "?" + *query_;
  if (fragment_) href_ += "#" + *fragment_;
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  return port_ ? port_ : default_port(scheme_);
}

bool Url::is_special() const { return special_scheme(scheme_); }

// The host keeps its brackets for IPv6. A default port never appears, because parse has already
// dropped it.
std::string Url::origin() const {
  if (!default_port(scheme_)) return "null";
  std::string text = scheme_ + "://" + host_;
  if (port_) text += ":" + std::to_string(*port_);
  return text;
}

}  // namespace plomira::base
