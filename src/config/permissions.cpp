/*
 * Builds the shell's permission model from one fixed table of modules: every command yields an
 * allow- and a deny- permission, each module gets a default set, and a "core" manifest groups the
 * core modules' default sets. built_in_command_tables walks "core:default" through those nested
 * sets down to permissions and turns each allowed command into a key "plugin:<module>|<command>",
 * granted to local pages in window "main". ExecutionContext::matches decides whether a grant's
 * context fits a page's origin.
 */
#include "config/permissions.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace plomira::config {
namespace {

// One module's row: command names spelled with underscores as the shell calls them, and the local
// permission names its default set lists, which may cover only some commands (core:webview lists
// four of eighteen).
struct ModuleCommands {
  std::string_view key;  // module key
  std::vector<std::string_view> commands;
  std::vector<std::string_view> default_set;  // local permission names
};

// Every command each module knows, which by the allow-/deny- rule gives its permissions.
const std::vector<ModuleCommands>& module_commands() {
  // Built once, on the first call, and kept for the program's life; the string_views refer to
  // string literals, so they never dangle.
  static const std::vector<ModuleCommands> modules = {
      {"core:app",
       {"app_hide", "app_show", "bundle_type", "default_window_icon",
        "fetch_data_store_identifiers", "identifier", "name", "register_listener",
        "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
        "supports_multiple_windows", kShellVersionCommand, "version"},
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
        "allow-supports-multiple-windows"}},
      {"core:event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"},
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"close"}, {"allow-close"}},
      {"core:tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template",
        "allow-set-show-menu-on-left-click"}},
      {"core:webview",
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
        "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
        "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
        "allow-internal-toggle-devtools"}},
      {"core:window",
       {"activity_name",
        "available_monitors",
        "center",
        "close",
        "create",
        "current_monitor",
        "cursor_position",
        "destroy",
        "get_all_windows",
        "hide",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "maximize",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "request_user_attention",
        "scale_factor",
        "scene_identifier",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "theme",
        "title",
        "toggle_maximize",
        "unmaximize",
        "unminimize"},
       {"allow-get-all-windows",    "allow-scale-factor",
        "allow-inner-position",     "allow-outer-position",
        "allow-inner-size",         "allow-outer-size",
        "allow-is-fullscreen",      "allow-is-minimized",
        "allow-is-maximized",       "allow-is-focused",
        "allow-is-decorated",       "allow-is-resizable",
        "allow-is-maximizable",     "allow-is-minimizable",
        "allow-is-closable",        "allow-is-visible",
        "allow-is-enabled",         "allow-title",
        "allow-current-monitor",    "allow-primary-monitor",
        "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position",    "allow-theme",
        "allow-is-always-on-top",   "allow-activity-name",
        "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
      {"dialog", {"message", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
      {"log", {"log"}, {"allow-log"}},
      {"updater",
       {"check", "download", "download_and_install", "install"},
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  return modules;
}

// Gives a command its permission spelling: "set_always_on_top" becomes "set-always-on-top", which
// the builder prefixes with "allow-" or "deny-".
std::string dashed(std::string_view command) {
  std::string name(command);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Each permission names exactly one command, on its allowed or its denied side; map emplace leaves
// an existing identifier untouched, so a repeated identifier keeps its first command.
void add_permission(PermissionManifest& manifest, std::string identifier, std::string_view command,
                    bool allow) {
  // Copies identifier, because the map key below takes the moved original.
  Permission permission{.identifier = identifier, .commands_allowed = {}, .commands_denied = {}};
  (allow ? permission.commands_allowed : permission.commands_denied).emplace_back(command);
  manifest.permissions.emplace(std::move(identifier), std::move(permission));
}

// "core:window" -> "window"; "dialog" -> "dialog".
std::string module_name(std::string_view module_key) {
  const auto colon = module_key.rfind(':');
  return std::string(colon == std::string_view::npos ? module_key : module_key.substr(colon + 1));
}

// Collects the command names a permission or permission set allows, following nested sets.
void collect_allowed(const PermissionManifests& manifests, std::string_view qualified,
                     std::set<std::string>& keys, int depth) {
  // A set that names itself, directly or through others, ends here instead of recursing without
  // end; depths 0 through 8 are still followed.
  if (depth > 8) return;  // the built-in sets nest two levels deep
  // The name splits at its last colon: "core:window:default" gives module "core:window" and name
  // "default"; a name with no colon names no module and adds nothing.
  const auto colon = qualified.rfind(':');
  if (colon == std::string_view::npos) return;
  const std::string module_key(qualified.substr(0, colon));
  const std::string name(qualified.substr(colon + 1));
  const auto manifest = manifests.find(module_key);
  if (manifest == manifests.end()) return;
  const PermissionManifest& m = manifest->second;
  // Only the name "default" is treated as a set; a member without a colon is local to this module,
  // so "allow-title" under "core:window" becomes "core:window:allow-title", while the qualified
  // members of the "core" set stay as written.
  if (name == "default" && m.default_set) {
    for (const std::string& member : m.default_set->permissions) {
      const std::string child =
          member.find(':') == std::string::npos ? module_key + ":" + member : member;
      collect_allowed(manifests, child, keys, depth + 1);
    }
    return;
  }
  // An unknown permission name adds nothing, and a deny- permission has an empty commands_allowed,
  // so it adds nothing either.
  const auto permission = m.permissions.find(name);
  if (permission == m.permissions.end()) return;
  for (const std::string& command : permission->second.commands_allowed) {
    // The key drops everything up to the module key's last colon: module "core:window" with
    // command "title" yields "plugin:window|title"; keys is a set, so a command reached through
    // two paths is kept once.
    keys.insert("plugin:" + module_name(module_key) + "|" + command);
  }
}

}  // namespace

bool ExecutionContext::matches(const PageOrigin& origin) const {
  // If either side is local, both must be: a local grant never matches a remote page and a remote
  // grant never matches a local one.
  if (local || origin.is_local()) return local && origin.is_local();
  // Two remote sides compare the page URL with the pattern through fnmatch with no flags, so '*'
  // also spans '/' characters.
  return fnmatch(remote_url_pattern.c_str(), origin.url.c_str(), 0) == 0;
}

PermissionManifests built_in_permission_manifests() {
  PermissionManifests manifests;
  for (const ModuleCommands& module : module_commands()) {
    PermissionManifest manifest;
    // A module with n commands gets 2n permissions, e.g. core:resources with "close" gets
    // "allow-close" and "deny-close".
    for (std::string_view command : module.commands) {
      add_permission(manifest, "allow-" + dashed(command), command, true);
      add_permission(manifest, "deny-" + dashed(command), command, false);
    }
    manifest.default_set = PermissionSet{.identifier = "default", .permissions = {}};
    // The default-set names are copied as listed and not checked against the permissions just
    // built; collect_allowed skips any that are missing.
    for (std::string_view name : module.default_set) {
      manifest.default_set->permissions.emplace_back(name);
    }
    manifests.emplace(std::string(module.key), std::move(manifest));
  }
  // The dialog's ask and confirm are presentations of its `message` command.
  PermissionManifest& dialog = manifests.at("dialog");
  // All four identifiers point at "message"; dialog is outside the core default, so none of them
  // reaches the command tables.
  for (std::string_view alias : {"ask", "confirm"}) {
    add_permission(dialog, "allow-" + std::string(alias), "message", true);
    add_permission(dialog, "deny-" + std::string(alias), "message", false);
  }
  // "core" groups the core modules' defaults, in the order the shell registers them.
  PermissionSet core_default{
      .identifier = "default",
      .permissions = {"core:path:default", "core:event:default", "core:window:default",
                      "core:webview:default", "core:app:default", "core:image:default",
                      "core:resources:default", "core:menu:default", "core:tray:default"}};
  // The "core" manifest has a default set and no permissions; the order of its members does not
  // change the tables, since collected keys land in a sorted std::set.
  manifests.emplace("core",
                    PermissionManifest{.default_set = std::move(core_default), .permissions = {}});
  return manifests;
}

std::expected<CommandTables, std::string> built_in_command_tables(
    const PermissionManifests& manifests) {
  std::set<std::string> keys;
  // Trace: "core:default" opens the core set, "core:window:default" opens that module's set,
  // "allow-title" becomes "core:window:allow-title", whose one allowed command gives
  // "plugin:window|title".
  collect_allowed(manifests, "core:default", keys, 0);

  CommandTables tables;
  for (const std::string& key : keys) {
    // "main" holds no bracket class, so compile succeeds and the error branch is not taken with
    // this text; the pattern is compiled again for each key.
    auto window = LabelPattern::compile("main");
    if (!window) return std::unexpected(window.error());
    // Each grant covers local pages in window "main" with no web-view patterns, so resolve_access
    // can keep it only through the window label.
    GrantEntry entry{.context = ExecutionContext{.local = true, .remote_url_pattern = {}},
                     .windows = {std::move(*window)},
                     .webviews = {},
                     .scope_id = std::nullopt};
    // Keys are unique in the set, so each vector ends up with exactly one grant; denied stays
    // empty and app_manifest false.
    tables.allowed[key].push_back(std::move(entry));
  }
  return tables;
}

}  // namespace plomira::config
