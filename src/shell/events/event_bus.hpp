#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "shell/events/event_target.hpp"

namespace plomira::shell {

// Events the shell sends to the page about its window.
namespace window_events {
inline constexpr std::string_view resized = "plomira://resize";
inline constexpr std::string_view moved = "plomira://move";
inline constexpr std::string_view close_requested = "plomira://close-requested";
inline constexpr std::string_view destroyed = "plomira://destroyed";
inline constexpr std::string_view focused = "plomira://focus";
inline constexpr std::string_view blurred = "plomira://blur";
inline constexpr std::string_view scale_factor_changed = "plomira://scale-change";
inline constexpr std::string_view theme_changed = "plomira://theme-changed";
inline constexpr std::string_view drag_enter = "plomira://drag-enter";
inline constexpr std::string_view drag_over = "plomira://drag-over";
inline constexpr std::string_view drag_drop = "plomira://drag-drop";
inline constexpr std::string_view drag_leave = "plomira://drag-leave";
}  // namespace window_events

// Listeners that pages registered, by web view, and delivery of events to them. A listener is a
// callback id in its page's callback table; delivering runs that callback with
// {event, id, payload}. Main thread only.
class EventBus {
 public:
  // Runs `script` in the page of the web view labelled `webview_label`.
  using ScriptRunner =
      std::function<void(std::string_view webview_label, const std::string& script)>;

  explicit EventBus(ScriptRunner run_script) : run_script_(std::move(run_script)) {}

  // Letters, digits, '-', '/', ':' and '_' only, never empty.
  static bool valid_event_name(std::string_view event);

  std::uint32_t listen(std::string event, EventTarget target, std::string webview_label,
                       std::uint32_t handler);
  void unlisten(std::string_view event, std::uint32_t id);
  // A page that loads anew has lost its callbacks: its listeners go with them.
  void forget_webview(std::string_view webview_label);

  void emit(std::string_view event, const nlohmann::json& payload);
  void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

  std::size_t listener_count() const { return listeners_.size(); }

  // Whether any page would hear `event` sent to `target`.
  bool has_listener(std::string_view event, const EventTarget& target) const;

  // The script that runs a page's event callback.
  static std::string delivery_script(std::uint32_t handler, std::string_view event,
                                     std::uint32_t id, const nlohmann::json& payload);

 private:
  struct Listener {
    std::string event;
    EventTarget target;
    std::string webview_label;
    std::uint32_t handler = 0;
    std::uint32_t id = 0;
  };
  void deliver(const std::vector<Listener>& to, std::string_view event,
               const nlohmann::json& payload);

  ScriptRunner run_script_;
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace plomira::shell
