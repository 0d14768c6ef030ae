#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::base {

// An absolute URL, read and written by the rules web browsers use: scheme and host lower-cased,
// the default port dropped, "." and ".." path segments resolved, the characters each component
// may not carry percent-encoded. Hosts are ASCII domains, IPv4 or bracketed IPv6 addresses;
// international domain names are refused.
class Url {
 public:
  // The error is the parser's own description ("relative URL without a base", "empty host", ...).
  static std::expected<Url, std::string> parse(std::string_view text);

  // The serialised form.
  const std::string& href() const { return href_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // Serialised host ("[::1]" for IPv6); empty when the URL has none.
  const std::string& host() const { return host_; }
  // The port written in the URL, unless it is the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The port written in the URL, else the scheme's default, else none.
  std::optional<std::uint16_t> port_or_known_default() const;
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // http, https, ws, wss, ftp and file: the schemes with a host and a hierarchical path.
  bool is_special() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp; "null" for every other URL.
  std::string origin() const;

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  std::string href_, scheme_, username_, password_, host_, path_;
  std::optional<std::uint16_t> port_;
  std::optional<std::string> query_, fragment_;
  bool has_authority_ = false;

  void serialise();
};

}  // namespace plomira::base
