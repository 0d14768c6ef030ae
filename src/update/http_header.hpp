#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plomira::update {

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

using HttpHeaders = std::vector<HttpHeader>;

// Header names compare without regard to ASCII case.
bool header_name_equals(std::string_view a, std::string_view b);

// The value of the first header called `name`, if any.
const std::string* find_header(const HttpHeaders& headers, std::string_view name);

// A name that is an HTTP token and a value without CR, LF or NUL: nothing that could smuggle a
// second header or request line.
bool is_valid_header(const HttpHeader& header);

// A copy of `headers` with `name: value` added unless a header of that name is already there.
HttpHeaders with_default_header(HttpHeaders headers, std::string_view name, std::string_view value);

}  // namespace plomira::update
