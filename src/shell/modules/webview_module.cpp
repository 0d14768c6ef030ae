/*
 * Answers the webview commands from window queries held by reference. A web view is found by
 * walking every window label and comparing each window's web view label, so each lookup is one
 * pass over the windows and the first match wins. Positions and sizes take the JSON shapes of
 * window_module's to_json.
 */
#include "shell/modules/webview_module.hpp"

#include "shell/bridge/command_arguments.hpp"
#include "shell/modules/window_module.hpp"

namespace plomira::shell {
namespace {

// The window holding the web view named by "label" (default: the calling web view).
std::expected<ports::WindowView*, std::string> webview_window(const ports::WindowQueries& windows,
                                                              const CommandCall& call) {
  const auto read = read_arguments(call.args, Optional<std::string>{"label"});
  if (!read) return std::unexpected(read.error());
  const auto& [given] = *read;
  // The default is the calling web view's label, not its window's label.
  const std::string label = given.value_or(std::string(call.webview_label));
  for (const std::string& window_label : windows.window_labels()) {
    ports::WindowView* window = windows.window(window_label);
    // A label whose window lookup gives null is skipped, not treated as an error.
    if (window != nullptr && window->webview_label() == label) return window;
  }
  return std::unexpected("webview not found");
}

}  // namespace

WebviewModule::WebviewModule(const ports::WindowQueries& windows)
    : TableModule("webview"), windows_(windows) {
  on("get_all_webviews", [this](const CommandCall&) -> CommandResult {
    nlohmann::json all = nlohmann::json::array();
    for (const std::string& label : windows_.window_labels()) {
      // Windows that the lookup no longer finds are left out of the list.
      if (ports::WindowView* window = windows_.window(label)) {
        all.push_back({{"windowLabel", label}, {"label", window->webview_label()}});
      }
    }
    return all;
  });
  on("webview_position", [this](const CommandCall& call) -> CommandResult {
    auto window = webview_window(windows_, call);
    if (!window) return std::unexpected(window.error());
    return to_json((*window)->webview_position());
  });
  on("webview_size", [this](const CommandCall& call) -> CommandResult {
    auto window = webview_window(windows_, call);
    if (!window) return std::unexpected(window.error());
    return to_json((*window)->webview_size());
  });
  // Answers null, so the page's call succeeds without doing anything.
  on("internal_toggle_devtools",
     [](const CommandCall&) -> CommandResult { return nlohmann::json(); });
}

}  // namespace plomira::shell
