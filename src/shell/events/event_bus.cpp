/*
 * Keeps page listeners for named events and turns each emit into a script run in the listener's
 * web view. listen hands out ids; emit and emit_to first copy the matching listeners, then deliver
 * builds a call to the page's callback function with handler, event, id and payload.
 * forget_webview removes all of a web view's listeners at once.
 */
#include "shell/events/event_bus.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "shell/page/page_script_names.hpp"

namespace plomira::shell {

bool EventBus::valid_event_name(std::string_view event) {
  return !event.empty() && std::ranges::all_of(event, [](char c) {
    return base::is_ascii_alpha(c) || base::is_ascii_digit(c) || c == '-' || c == '/' || c == ':' ||
           c == '_';
  });
}

std::uint32_t EventBus::listen(std::string event, EventTarget target, std::string webview_label,
                               std::uint32_t handler) {
  // One counter serves every event, and being unsigned it wraps to 0 after 2^32 listens.
  const std::uint32_t id = next_id_++;
  listeners_.push_back(
      {std::move(event), std::move(target), std::move(webview_label), handler, id});
  return id;
}

void EventBus::unlisten(std::string_view event, std::uint32_t id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.event == event && l.id == id; });
}

void EventBus::forget_webview(std::string_view webview_label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.webview_label == webview_label; });
}

void EventBus::emit(std::string_view event, const nlohmann::json& payload) {
  std::vector<Listener> to;
  // Copied out before delivery, so a runner that re-enters listen or unlisten cannot disturb this
  // loop over listeners_.
  std::ranges::copy_if(listeners_, std::back_inserter(to),
                       [&](const Listener& l) { return l.event == event; });
  deliver(to, event, payload);
}

void EventBus::emit_to(const EventTarget& target, std::string_view event,
                       const nlohmann::json& payload) {
  std::vector<Listener> to;
  std::ranges::copy_if(listeners_, std::back_inserter(to), [&](const Listener& l) {
    return l.event == event && l.target.hears(target);
  });
  deliver(to, event, payload);
}

bool EventBus::has_listener(std::string_view event, const EventTarget& target) const {
  return std::ranges::any_of(
      listeners_, [&](const Listener& l) { return l.event == event && l.target.hears(target); });
}

std::string EventBus::delivery_script(std::uint32_t handler, std::string_view event,
                                      std::uint32_t id, const nlohmann::json& payload) {
  const nlohmann::json message = {{"event", event}, {"id", id}, {"payload", payload}};
  // dump with ensure_ascii and error_handler_t::replace escapes non-ASCII and turns invalid UTF-8
  // into U+FFFD instead of throwing. Handler 7, event "a", id 3 and payload 1 give run_callback(7,
  // {"event":"a","id":3,"payload":1}).
  return std::string(page_names::run_callback) + "(" + std::to_string(handler) + ", " +
         message.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ")";
}

void EventBus::deliver(const std::vector<Listener>& to, std::string_view event,
                       const nlohmann::json& payload) {
  // Copied first: a page callback may not run synchronously, but the runner might re-enter.
  for (const Listener& l : to) {
    run_script_(l.webview_label, delivery_script(l.handler, event, l.id, payload));
  }
}

}  // namespace plomira::shell
