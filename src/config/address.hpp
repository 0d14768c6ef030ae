#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::config {

// An absolute hierarchical address (scheme://host[:port]/path), enough for the frontend location
// and the local-origin rule. Scheme and host are held in lower case; a port equal to the scheme's
// default is dropped, so two spellings of one origin compare equal.
struct Address {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path = "/";  // always starts with '/'
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string origin() const;     // scheme://host[:port]
  std::string to_string() const;  // the serialised address
  bool same_origin(const Address& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
  bool operator==(const Address&) const = default;
};

// Parses an absolute address. The error names what is wrong.
std::expected<Address, std::string> parse_address(std::string_view text);

}  // namespace plomira::config
