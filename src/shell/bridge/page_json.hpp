#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace plomira::shell {

// What one command request from a page may hold: its text (an ipc message, or the body of a
// command-scheme request) and how deep its arrays and objects nest. Both are checked before the
// parser sees the text, so no over-limit text costs more than one pass over its bytes, and nothing
// later walks or copies an unbounded tree.
inline constexpr std::size_t kMaxPageMessageBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxPageJsonDepth = 128;

// JSON text a page sent, parsed within those limits.
struct PageJson {
  enum class Refusal { none, malformed, too_large, too_deep };

  // The whole value when `refusal` is none; discarded otherwise.
  nlohmann::json value;
  Refusal refusal = Refusal::none;
};

PageJson parse_page_json(std::string_view text);

// The text a page's call is rejected with for a message over a limit.
std::string page_json_refusal_text(PageJson::Refusal refusal);

}  // namespace plomira::shell
