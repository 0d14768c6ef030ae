#pragma once

namespace plomira::platform::gtk {

// The application's two custom schemes, both served under the host "localhost".
// The asset scheme is the application's own origin; the command scheme carries the page's
// command requests (plomira-ipc://localhost/<command>).
inline constexpr const char* asset_scheme = "plomira-asset";
inline constexpr const char* command_scheme = "plomira-ipc";

}  // namespace plomira::platform::gtk
