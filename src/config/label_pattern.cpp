/*
 * Rejects globs with an unclosed bracket class when compiled, then matches labels through fnmatch
 * with no flags, where a backslash escapes the next character.
 */
#include "config/label_pattern.hpp"

#include <fnmatch.h>

namespace plomira::config {

std::expected<LabelPattern, std::string> LabelPattern::compile(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] != '[') continue;
    // A class may start with '!' or '^' and its first member may be ']'.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '!' || text[j] == '^')) ++j;
    // In "[!]x]" the ']' after '!' is a member, so the scan stops at the second ']' and the outer
    // loop resumes past it.
    if (j < text.size() && text[j] == ']') ++j;
    while (j < text.size() && text[j] != ']') ++j;
    if (j >= text.size()) {
      return std::unexpected("unclosed character class in label pattern \"" + std::string(text) +
                             "\"");
    }
    i = j;
  }
  return LabelPattern(std::string(text));
}

bool LabelPattern::matches(std::string_view label) const {
  return fnmatch(text_.c_str(), std::string(label).c_str(), 0) == 0;
}

}  // namespace plomira::config
