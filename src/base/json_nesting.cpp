/*
 * Scans JSON text once, keeping only the string state and the bracket depth.
 */
#include "base/json_nesting.hpp"

namespace plomira::base {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Returns at the first opener past the limit: with limit 2, "[[[" answers true at its third
      // byte.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closers at depth 0 are skipped, so the count never wraps below zero.
      --depth;
    }
  }
  return false;
}

}  // namespace plomira::base
