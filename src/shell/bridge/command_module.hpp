#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permissions.hpp"

namespace plomira::shell {

// One admitted call as a module sees it.
struct CommandCall {
  std::string_view key;               // the full command key
  const nlohmann::json& args;         // JSON arguments; an empty object for raw bodies
  std::span<const std::uint8_t> raw;  // the body when the page sent raw bytes, else empty
  std::string_view window_label;      // window holding the calling web view
  std::string_view webview_label;     // the calling web view
  const std::vector<config::GrantEntry>& grants;  // the grants that admitted the call
};

// A command's answer: a JSON value for the page, or the text its promise is rejected with.
using CommandResult = std::expected<nlohmann::json, std::string>;

// A named group of commands reachable as "plugin:<name>|<command>". Modules are called on the main
// thread only.
class CommandModule {
 public:
  virtual ~CommandModule() = default;
  virtual std::string_view name() const = 0;
  // False makes the call fail with "Command {command} not found".
  virtual bool knows(std::string_view command) const = 0;
  virtual CommandResult handle(std::string_view command, const CommandCall& call) = 0;
  // The page in the web view labelled `webview_label` went away (it loaded anew): whatever the
  // module kept for it goes too, so nothing a page leaves behind piles up across reloads.
  virtual void page_gone(std::string_view /*webview_label*/) {}
};

// A JSON number as an integer of type T: nothing for anything else, a fraction, or a value
// outside T's range (a page may send 1e86 or -1 where an id belongs).
template <std::integral T>
requires(!std::same_as<T, bool>) std::optional<T> whole_number(const nlohmann::json& value) {
  using Limits = std::numeric_limits<T>;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (!std::in_range<T>(n)) return std::nullopt;
    return static_cast<T>(n);
  }
  if (value.is_number_float()) {
    const double n = value.get<double>();
    // [min, 2^digits): both ends exactly representable as doubles.
    if (!std::isfinite(n) || std::trunc(n) != n || n < static_cast<double>(Limits::min()) ||
        n >= std::ldexp(1.0, Limits::digits)) {
      return std::nullopt;
    }
    return static_cast<T>(n);
  }
  return std::nullopt;
}

// Reads a member of the arguments, with the rejection text the page gets when it is missing or of
// the wrong type. Integers are range-checked.
template <class T>
std::expected<T, std::string> argument(const nlohmann::json& args, std::string_view name) {
  const auto it = args.is_object() ? args.find(name) : args.end();
  if (it == args.end()) {
    return std::unexpected("missing required argument \"" + std::string(name) + "\"");
  }
  if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    if (!it->is_number()) {
      return std::unexpected("invalid type for argument \"" + std::string(name) + "\"");
    }
    const auto n = whole_number<T>(*it);
    if (!n) {
      return std::unexpected("argument \"" + std::string(name) + "\" must be a whole number from " +
                             std::to_string(std::numeric_limits<T>::min()) + " to " +
                             std::to_string(std::numeric_limits<T>::max()));
    }
    return *n;
  }
  try {
    return it->template get<T>();
  } catch (const nlohmann::json::exception&) {
    return std::unexpected("invalid type for argument \"" + std::string(name) + "\"");
  }
}

}  // namespace plomira::shell
