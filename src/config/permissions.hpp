#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/label_pattern.hpp"

namespace plomira::config {

// One permission of a module manifest: the command names it allows and the ones it denies.
struct Permission {
  std::string identifier;  // local name, e.g. "allow-title"
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
};

// A named group of permission identifiers (local names, or qualified ones such as
// "core:app:default" in the "core" manifest).
struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;  // by local identifier
};

// Keyed by module key: "core", "core:window", "dialog", ...
using PermissionManifests = std::map<std::string, PermissionManifest>;

// Whether a page counts as one of the application's own pages; a remote one keeps its address.
struct PageOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::remote;
  std::string url;

  static PageOrigin local(std::string url = {}) { return {Kind::local, std::move(url)}; }
  static PageOrigin remote(std::string url) { return {Kind::remote, std::move(url)}; }
  bool is_local() const { return kind == Kind::local; }
};

// Where a grant applies: to local pages, or to remote pages whose address matches a pattern.
struct ExecutionContext {
  bool local = true;
  std::string remote_url_pattern;  // glob over the page address; used only when !local

  bool matches(const PageOrigin& origin) const;
};

struct GrantEntry {
  ExecutionContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::string> scope_id;
};

// Exact command key ("plugin:window|title") to the grants that mention it.
using CommandGrantTable = std::map<std::string, std::vector<GrantEntry>>;

struct CommandTables {
  CommandGrantTable allowed;
  CommandGrantTable denied;
  bool app_manifest = false;  // the application declares no permissions of its own
};

// The 13 module manifests the shell knows, with 346 permissions between them.
PermissionManifests built_in_permission_manifests();

// Resolves the program's one grant (the "core" default set, local pages, window "main") against
// the manifests into the allowed table. Fails only when a label pattern does not compile.
std::expected<CommandTables, std::string> built_in_command_tables(
    const PermissionManifests& manifests);

// The command name of the app module that reports the shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

}  // namespace plomira::config
