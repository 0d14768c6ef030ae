/*
 * Reads and writes the page's event targets as JSON and decides which listener targets hear which
 * sent targets. kKinds is the one table tying each Kind to its JSON name, used in both directions.
 * has_label decides, for parsing, writing and matching alike, whether a kind carries a label.
 */
#include "shell/events/event_target.hpp"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

namespace plomira::shell {
namespace {

constexpr std::array<std::pair<EventTarget::Kind, const char*>, 6> kKinds = {{
    {EventTarget::Kind::any, "Any"},
    {EventTarget::Kind::any_label, "AnyLabel"},
    {EventTarget::Kind::app, "App"},
    {EventTarget::Kind::window, "Window"},
    {EventTarget::Kind::webview, "Webview"},
    {EventTarget::Kind::webview_window, "WebviewWindow"},
}};

// True for any_label, window, webview and webview_window; only these kinds read, write or compare
// a label.
bool has_label(EventTarget::Kind kind) {
  return kind != EventTarget::Kind::any && kind != EventTarget::Kind::app;
}

}  // namespace

std::optional<EventTarget> EventTarget::from_json(const nlohmann::json& value) {
  // A null target is the default, any, which hears and is heard by every target.
  if (value.is_null()) return EventTarget{};
  if (!value.is_object() || !value.contains("kind") || !value["kind"].is_string()) {
    return std::nullopt;
  }
  const std::string kind = value["kind"];
  for (const auto& [k, name] : kKinds) {
    if (kind != name) continue;
    EventTarget target{k, {}};
    if (has_label(k)) {
      if (!value.contains("label") || !value["label"].is_string()) return std::nullopt;
      target.label = value["label"];
    }
    return target;
  }
  return std::nullopt;
}

nlohmann::json EventTarget::to_json() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [k, name] : kKinds) {
    if (k == kind) out["kind"] = name;
  }
  if (has_label(kind)) out["label"] = label;
  return out;
}

bool EventTarget::hears(const EventTarget& sent) const {
  // Example: a listener for any_label "main" hears Window "main" and Webview "main" but not App,
  // while one for Window "main" hears only Window "main", not Webview "main".
  if (kind == Kind::any || sent.kind == Kind::any) return true;
  if (kind == Kind::any_label) return has_label(sent.kind) && label == sent.label;
  if (sent.kind == Kind::any_label) return has_label(kind) && label == sent.label;
  return *this == sent;
}

}  // namespace plomira::shell
