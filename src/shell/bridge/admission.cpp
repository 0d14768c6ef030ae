#include "shell/bridge/admission.hpp"

#include <exception>

#include "shell/bridge/command_key.hpp"

namespace plomira::shell {

std::string not_allowed_by_acl(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::string plugin_not_found(std::string_view module) {
  return "plugin " + std::string(module) + " not found";
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

CommandResult admit_and_dispatch(const Invocation& invocation,
                                 const config::PermissionAuthority& authority,
                                 const CommandRegistry& registry) {
  const CommandKey key = CommandKey::parse(invocation.key);
  const auto access = authority.resolve_access(invocation.key, invocation.window_label,
                                               invocation.webview_label, invocation.origin);
  const bool needs_grant = key.is_module || access.app_manifest || !invocation.origin.is_local();
  if (needs_grant && invocation.key != kChannelFetchKey && !access.grants) {
    return std::unexpected(not_allowed_by_acl(invocation.key));
  }
  // The program defines no application commands of its own.
  if (!key.is_module) return std::unexpected(command_not_found(invocation.key));

  CommandModule* module = registry.find(key.module);
  if (module == nullptr) return std::unexpected(plugin_not_found(key.module));
  if (!module->knows(key.command)) return std::unexpected(command_not_found(key.command));

  static const std::vector<config::GrantEntry> no_grants;
  const CommandCall call{.key = invocation.key,
                         .args = invocation.args,
                         .raw = invocation.raw,
                         .window_label = invocation.window_label,
                         .webview_label = invocation.webview_label,
                         .grants = access.grants ? *access.grants : no_grants};
  // A refusal is a value, but a module may still throw (a JSON type error, an allocation): that
  // must not cross the engine's C callback, so it becomes the call's rejection too.
  try {
    return module->handle(key.command, call);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace plomira::shell
