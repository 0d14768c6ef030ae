#pragma once
#include <string>
#include <string_view>

namespace plomira::base {

// Lower-cases ASCII letters only: schemes, host names and header names are ASCII, and the
// process locale must not change how they compare.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace plomira::base
