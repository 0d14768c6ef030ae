/*
 * Maps the page's event commands onto the shared EventBus: each command reads and checks its
 * arguments, then calls the bus. Event names are checked with the bus's own name rule and targets
 * are parsed from JSON. Listeners are tagged with the calling webview's label so that page_gone
 * can drop all of that page's listeners at once.
 */
#include "shell/modules/event_module.hpp"

#include "shell/bridge/command_arguments.hpp"

namespace plomira::shell {
namespace {

// Reads "event" as a string; a read failure passes through unchanged, and only a string that was
// actually read is checked against the bus's name rule.
std::expected<std::string, std::string> event_name(const nlohmann::json& args) {
  auto event = argument<std::string>(args, "event");
  if (event && !EventBus::valid_event_name(*event)) {
    return std::unexpected(
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return event;
}

std::expected<EventTarget, std::string> event_target(const nlohmann::json& args) {
  const auto it = args.find("target");
  // An absent "target" is handed to from_json as JSON null, so the target's own parsing decides
  // what a missing target means.
  const auto target = EventTarget::from_json(it == args.end() ? nlohmann::json() : *it);
  if (!target) return std::unexpected("invalid event target");
  return *target;
}

}  // namespace

EventModule::EventModule(EventBus& bus) : TableModule("event"), bus_(bus) {
  on("listen", [this](const CommandCall& call) -> CommandResult {
    auto read =
        read_arguments(call.args, event_name, event_target, Required<std::uint32_t>{"handler"});
    if (!read) return std::unexpected(read.error());
    auto& [event, target, handler] = *read;
    // The cap is compared with the bus's whole listener_count() before the new listener is added,
    // so a refusal happens only once the count has reached kMaxListeners.
    if (bus_.listener_count() >= kMaxListeners)
      return std::unexpected("the page listens for " + std::to_string(kMaxListeners) +
                             " events already");
    return bus_.listen(std::move(event), std::move(target), std::string(call.webview_label),
                       handler);
  });
  on("unlisten", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, event_name, Required<std::uint32_t>{"eventId"});
    if (!read) return std::unexpected(read.error());
    const auto& [event, id] = *read;
    // unlisten gets only the name and the id, not the caller's label, and the command answers null
    // whatever the bus did with the id.
    bus_.unlisten(event, id);
    return nlohmann::json();
  });
  on("emit", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, event_name);
    if (!read) return std::unexpected(read.error());
    const auto& [event] = *read;
    // A missing payload is sent as JSON null.
    bus_.emit(event, call.args.value("payload", nlohmann::json()));
    return nlohmann::json();
  });
  on("emit_to", [this](const CommandCall& call) -> CommandResult {
    const auto read = read_arguments(call.args, event_name, event_target);
    if (!read) return std::unexpected(read.error());
    const auto& [event, target] = *read;
    bus_.emit_to(target, event, call.args.value("payload", nlohmann::json()));
    return nlohmann::json();
  });
}

void EventModule::page_gone(std::string_view webview_label) { bus_.forget_webview(webview_label); }

}  // namespace plomira::shell
