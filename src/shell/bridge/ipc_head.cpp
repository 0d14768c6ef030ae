#include "shell/bridge/ipc_head.hpp"

namespace plomira::shell {
namespace {

// A key is a short text without escapes; anything longer is not one.
constexpr std::size_t kMaxKeyLength = 64;

bool take(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// Digits with no sign, fraction, exponent or leading zero, as JSON.stringify writes a whole
// number; the text goes on at the first other byte either way.
std::optional<std::uint32_t> take_id(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string_view number = text.substr(0, digits);
  text.remove_prefix(digits);
  if (number.empty() || number.size() > 10 || (number.size() > 1 && number[0] == '0'))
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : number) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<IpcHead> read_ipc_head(std::string_view message) {
  std::string_view rest = message;
  if (!take(rest, R"({"key":")")) return std::nullopt;
  const auto end = rest.substr(0, kMaxKeyLength + 1).find_first_of("\"\\");
  if (end == std::string_view::npos || rest[end] != '"') return std::nullopt;
  IpcHead head{.key = rest.substr(0, end), .callback = std::nullopt, .error = std::nullopt};
  rest.remove_prefix(end + 1);
  if (!take(rest, R"(,"callback":)")) return head;
  const auto callback = take_id(rest);
  if (!take(rest, R"(,"error":)")) return head;
  const auto error = take_id(rest);
  if (!rest.starts_with(',') && !rest.starts_with('}')) return head;
  head.callback = callback;
  head.error = error;
  return head;
}

}  // namespace plomira::shell
