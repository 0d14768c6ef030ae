/*
 * Accepts only digits after one optional "+", then lets from_chars reject overflow.
 */
#include "update/content_length.hpp"

#include <charconv>

namespace plomira::update {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  // A lone "+" leaves nothing and is refused; "+12" gives 12.
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
  return length;
}

}  // namespace plomira::update
