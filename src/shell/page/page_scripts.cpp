/*
 * Builds the ordered list of document-start scripts for the web view and says which documents each
 * goes into. Every embedded script is copied with its placeholders replaced by JSON string
 * literals of the run's settings and the shell's fixed names. The transport script is emitted
 * twice: once with the bridge key for the planner's documents, and once with the key placeholder
 * set to null for all other pages. The order of the pushes is the order the scripts run in.
 */
#include "shell/page/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include <page_scripts.hpp>  // generated: the embedded src/shell/page/scripts/*.js
#include "shell/page/page_script_names.hpp"
#include "shell/page/schemes.hpp"

namespace plomira::shell {
namespace {

// Writes each placeholder's value as a JavaScript string literal.
std::string fill(std::string_view script,
                 const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out(script);
  for (const auto& [placeholder, value] : values) {
    const std::string literal =
        nlohmann::json(value).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The next search starts after the inserted literal, so a value that itself contains the
    // placeholder text is not scanned again and cannot loop. For example, "__X__" replaced by
    // "\"__X__\"" resumes past the closing quote.
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + literal.size())) {
      out.replace(at, placeholder.size(), literal);
    }
  }
  return out;
}

}  // namespace

std::vector<PageScript> page_scripts(const PageScriptSettings& settings) {
  // Every value goes through fill as a string, so numbers reach the script as string literals: a
  // message_limit of 1024 becomes "1024". The bridge key is left out here so that only the
  // planner's copy of the transport gets it.
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"__PLOMIRA_WINDOW_LABEL__", settings.window_label},
      {"__PLOMIRA_WEBVIEW_LABEL__", settings.webview_label},
      {"__PLOMIRA_COMMAND_SCHEME__", std::string(kCommandScheme)},
      {"__PLOMIRA_ASSET_SCHEME__", std::string(kAssetScheme)},
      {"__PLOMIRA_MESSAGE_HANDLER__", std::string(page_names::message_handler)},
      {"__PLOMIRA_PLANNER_ORIGIN__", settings.planner_origin},
      {"__PLOMIRA_IPC_EVENT__", std::string(page_names::ipc_event)},
      {"__PLOMIRA_OVER_LIMIT_MEMBER__", std::string(page_names::over_limit_member)},
      {"__PLOMIRA_MESSAGE_LIMIT__", std::to_string(settings.message_limit)},
      {"__PLOMIRA_MESSAGE_HEAD__", std::to_string(settings.message_head)},
  };
  std::vector<PageScript> out;
  const auto add = [&](std::string_view script, ScriptAudience audience) {
    out.push_back({fill(script, values), audience});
  };
  // The relay goes first and only into the shell's own world of planner documents.
  add(scripts::ipc_relay_js, ScriptAudience::planner_world);
  add(scripts::ipc_channel_js, ScriptAudience::every_page);
  add(scripts::shell_flag_js, ScriptAudience::every_page);
  // The key is written into this one script, and it goes only into the planner's documents.
  auto with_key = values;
  // The copy is needed because `values` is const and shared by every other script.
  with_key.emplace_back("__PLOMIRA_BRIDGE_KEY__", std::string(settings.bridge_key));
  out.push_back({fill(scripts::transport_js, with_key), ScriptAudience::planner_only});
  std::string keyless(scripts::transport_js);
  constexpr std::string_view kKeyPlaceholder = "__PLOMIRA_BRIDGE_KEY__";
  // transport_js must contain the placeholder: otherwise find returns npos and replace throws
  // std::out_of_range. Only the first occurrence becomes the bare token null, not a string
  // literal; add then fills the remaining placeholders.
  keyless.replace(keyless.find(kKeyPlaceholder), kKeyPlaceholder.size(), "null");
  add(keyless, ScriptAudience::other_pages);
  add(scripts::window_metadata_js, ScriptAudience::every_page);
  // These optional scripts are added only when their setting is on, so the list is 13 or 14 or 15
  // scripts long.
  if (settings.freeze_prototype) add(scripts::freeze_prototype_js, ScriptAudience::every_page);
  for (std::string_view s :
       {scripts::security_pattern_js, scripts::dispatcher_js, scripts::bridge_core_js,
        scripts::event_system_js, scripts::path_facility_js, scripts::event_facility_js,
        scripts::drag_regions_js, scripts::dialog_overrides_js}) {
    add(s, ScriptAudience::every_page);
  }
  if (settings.zoom_hotkeys) add(scripts::zoom_hotkeys_js, ScriptAudience::every_page);
  return out;
}

}  // namespace plomira::shell
