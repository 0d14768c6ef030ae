#pragma once
#include <string_view>

namespace plomira::shell::page_names {

// Page-side names the shell's own scripts reach from native code. They match the page scripts in
// src/shell/page/scripts/.
inline constexpr std::string_view internals = "window.__PLOMIRA_INTERNALS__";
inline constexpr std::string_view run_callback = "window.__PLOMIRA_INTERNALS__.runCallback";
inline constexpr std::string_view message_handler = "plomiraIpc";
// The script world of the shell's own that holds the message handler, and the event by which a
// page's window.ipc hands its texts to that world.
inline constexpr std::string_view script_world = "plomira-bridge";
inline constexpr std::string_view ipc_event = "plomira-ipc-message";
// The member of the object the relay hands over instead of a text over the size limit: the
// text's start.
inline constexpr std::string_view over_limit_member = "overLimit";

// Command request and reply headers of the command scheme.
inline constexpr std::string_view key_header = "Plomira-Invoke-Key";
inline constexpr std::string_view callback_header = "Plomira-Callback";
inline constexpr std::string_view error_header = "Plomira-Error";

}  // namespace plomira::shell::page_names
