/*
 * Works on a header list kept as a vector in arrival order: finds the first header with a name
 * that matches ignoring ASCII case, rejects names outside the HTTP token characters and values
 * holding CR, LF or NUL, and adds a default header only when none of that name exists.
 */
#include "update/http_header.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace plomira::update {

bool header_name_equals(std::string_view a, std::string_view b) {
  return base::ascii_equal_ignoring_case(a, b);
}

const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  auto found = std::ranges::find_if(
      headers, [name](const HttpHeader& h) { return header_name_equals(h.name, name); });
  return found == headers.end() ? nullptr : &found->value;
}

bool is_valid_header(const HttpHeader& header) {
  auto token_char = [](char c) {
    return base::is_ascii_digit(c) || base::is_ascii_alpha(c) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  };
  auto line_break = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
  return !header.name.empty() && std::ranges::all_of(header.name, token_char) &&
         std::ranges::none_of(header.value, line_break);
}

HttpHeaders with_default_header(HttpHeaders headers, std::string_view name,
                                std::string_view value) {
  // With "User-Agent: x" already present, adding "user-agent" changes nothing, because names
  // compare without regard to case.
  if (!find_header(headers, name)) headers.push_back({std::string(name), std::string(value)});
  return headers;
}

}  // namespace plomira::update
