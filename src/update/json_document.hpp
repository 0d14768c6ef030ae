#pragma once
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace plomira::update {

// A member name that appeared more than once in one JSON object. `path` holds the member names
// (or array indices, written as decimal) that lead to that object from the top.
struct DuplicateMember {
  std::vector<std::string> path;
  std::string name;
  bool operator==(const DuplicateMember&) const = default;
};

// A parsed JSON text. The value keeps the last of repeated members, as JSON readers do; the
// repeats themselves are listed so that a format that forbids them can refuse the document.
struct JsonDocument {
  nlohmann::json value;
  std::vector<DuplicateMember> duplicates;
};

// Arrays and objects nested deeper than this are refused before any tree is built.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Parses one JSON value (surrounding blanks allowed, nothing else). Never throws: the error is the
// reader's description of the first fault (a syntax error, a number out of range), the nesting
// limit, or running out of memory.
std::expected<JsonDocument, std::string> parse_json_document(std::string_view text);

}  // namespace plomira::update
