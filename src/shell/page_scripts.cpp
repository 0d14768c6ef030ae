/*
 * Builds the document-start scripts as plain strings in the order they must run. Every script's
 * placeholders are replaced by JSON string literals of the settings and the shell's fixed names.
 * The bridge key is among the values substituted into every script, so any script that holds its
 * placeholder receives it.
 */
#include "shell/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include <page_scripts.hpp>  // generated: the embedded src/shell/scripts/*.js
#include "shell/page_script_names.hpp"
#include "shell/schemes.hpp"

namespace plomira::shell {
namespace {

// Writes each placeholder's value as a JavaScript string literal.
std::string fill(std::string_view script,
                 const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out(script);
  for (const auto& [placeholder, value] : values) {
    // ensure_ascii escapes non-ASCII characters, and the replace handler turns invalid UTF-8 into
    // replacement characters instead of throwing.
    const std::string literal =
        nlohmann::json(value).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // The search resumes after the inserted literal, so a value that contains its own placeholder
    // is not rescanned.
    for (auto at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + literal.size())) {
      out.replace(at, placeholder.size(), literal);
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> page_scripts(const PageScriptSettings& settings) {
  const std::vector<std::pair<std::string_view, std::string>> values = {
      {"__PLOMIRA_BRIDGE_KEY__", std::string(settings.bridge_key)},
      {"__PLOMIRA_WINDOW_LABEL__", settings.window_label},
      {"__PLOMIRA_WEBVIEW_LABEL__", settings.webview_label},
      {"__PLOMIRA_COMMAND_SCHEME__", std::string(kCommandScheme)},
      {"__PLOMIRA_ASSET_SCHEME__", std::string(kAssetScheme)},
      {"__PLOMIRA_MESSAGE_HANDLER__", std::string(page_names::message_handler)},
  };
  // The first four always run first, in this order. The optional freeze script comes before the
  // bundle, and zoom comes last.
  std::vector<std::string_view> order = {scripts::ipc_channel_js, scripts::shell_flag_js,
                                         scripts::transport_js, scripts::window_metadata_js};
  if (settings.freeze_prototype) order.push_back(scripts::freeze_prototype_js);
  for (std::string_view s :
       {scripts::security_pattern_js, scripts::dispatcher_js, scripts::bridge_core_js,
        scripts::event_system_js, scripts::path_facility_js, scripts::event_facility_js,
        scripts::drag_regions_js, scripts::dialog_overrides_js}) {
    order.push_back(s);
  }
  if (settings.zoom_hotkeys) order.push_back(scripts::zoom_hotkeys_js);

  std::vector<std::string> out;
  out.reserve(order.size());
  // Every script gets the same substitutions, whether or not it uses them.
  for (std::string_view script : order) out.push_back(fill(script, values));
  return out;
}

}  // namespace plomira::shell
