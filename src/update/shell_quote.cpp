/*
 * Quotes text as one single-quoted shell word: it's becomes 'it'\''s'.
 */
#include "update/shell_quote.hpp"

namespace plomira::update {

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

}  // namespace plomira::update
