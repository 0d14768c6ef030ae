#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permission_authority.hpp"
#include "shell/bridge/command_module.hpp"
#include "shell/bridge/command_registry.hpp"

namespace plomira::shell {

// One command request that passed the bridge's own checks (key, method), with the page origin
// the engine reported for the calling web view.
struct Invocation {
  std::string key;
  nlohmann::json args = nlohmann::json::object();
  std::vector<std::uint8_t> raw;
  std::string window_label;
  std::string webview_label;
  config::PageOrigin origin;
};

// The channel module hands out the data of reply channels; its fetch stays reachable from every
// page, because the data is only reachable by the channel's id.
inline constexpr std::string_view kChannelModule = "channel";
inline constexpr std::string_view kChannelFetchKey = "plugin:channel|fetch";

// The rejection texts a page receives.
std::string not_allowed_by_acl(std::string_view key);
std::string plugin_not_found(std::string_view module);
std::string command_not_found(std::string_view command);

// Checks the permission tables, then runs the command in its module, or rejects the call with one
// of the texts above. The authority's lock is released before the module runs.
CommandResult admit_and_dispatch(const Invocation& invocation,
                                 const config::PermissionAuthority& authority,
                                 const CommandRegistry& registry);

}  // namespace plomira::shell
