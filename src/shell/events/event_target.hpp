#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace plomira::shell {

// Whom an event is for, as the page writes it: {"kind": "Window", "label": "main"}.
struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;  // for every kind but any and app

  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
  static std::optional<EventTarget> from_json(const nlohmann::json& value);
  nlohmann::json to_json() const;
  bool operator==(const EventTarget&) const = default;

  // Whether a listener registered for `this` hears an event sent to `sent`.
  bool hears(const EventTarget& sent) const;
};

}  // namespace plomira::shell
