#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

// Reading a command's arguments, the members of the JSON object a page sends with a call. Each
// failure is the text the page's promise is rejected with, so these texts are what pages see.
//
//   const auto read = read_arguments(call.args, Required<std::string>{"event"},
//                                    Required<std::uint32_t>{"handler"});
//   if (!read) return std::unexpected(read.error());
//   const auto& [event, handler] = *read;

namespace plomira::shell {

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

// A member the command cannot do without.
template <class T>
struct Required {
  std::string_view name;
  std::expected<T, std::string> operator()(const nlohmann::json& args) const {
    return argument<T>(args, name);
  }
};

// A member the page may leave out: absent or null gives nothing; the wrong type is an error.
template <class T>
struct Optional {
  std::string_view name;
  std::expected<std::optional<T>, std::string> operator()(const nlohmann::json& args) const {
    const auto it = args.is_object() ? args.find(name) : args.end();
    if (it == args.end() || it->is_null()) return std::optional<T>();
    auto value = argument<T>(args, name);
    if (!value) return std::unexpected(std::move(value).error());
    return std::optional<T>(std::move(*value));
  }
};

// A module's own reader, for a value that takes more than a type check (a menu object the page
// names by id, an event name with its allowed characters). Required, Optional and any function of
// the arguments that gives std::expected<T, std::string> read the same way.
template <class T>
using ArgumentReader = std::function<std::expected<T, std::string>(const nlohmann::json&)>;

template <class Reader>
using ReadValue = typename std::invoke_result_t<const Reader&, const nlohmann::json&>::value_type;

// Reads all of a command's arguments at once, in the order given: their values in that order, or
// the error of the first one that fails. Readers after a failure are not asked, so a command
// checks what it depends on first (the object before its new text).
template <class... Readers>
std::expected<std::tuple<ReadValue<Readers>...>, std::string> read_arguments(
    const nlohmann::json& args, const Readers&... readers) {
  std::tuple<std::optional<ReadValue<Readers>>...> values;
  std::string error;
  const auto read_one = [&](const auto& reader, auto& slot) {
    auto value = reader(args);
    if (!value) {
      error = std::move(value).error();
      return false;
    }
    slot.emplace(std::move(*value));
    return true;
  };
  const bool all = [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (read_one(readers, std::get<I>(values)) && ...);
  }
  (std::index_sequence_for<Readers...>{});
  if (!all) return std::unexpected(std::move(error));
  return std::apply(
      [](auto&... slot) { return std::tuple<ReadValue<Readers>...>(std::move(*slot)...); }, values);
}

}  // namespace plomira::shell
