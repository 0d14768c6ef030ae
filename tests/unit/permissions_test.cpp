#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "config/permission_authority.hpp"
#include "config/permissions.hpp"
#include "shell/bridge/admission.hpp"
#include "shell/bridge/command_key.hpp"
#include "shell/bridge/page_origin.hpp"
#include "shell/page/schemes.hpp"

namespace {

using plomira::config::PageOrigin;
using namespace plomira;

std::vector<std::string> with_prefix(const std::string& module, std::vector<std::string> names) {
  for (auto& n : names) n = "plugin:" + module + "|" + n;
  return names;
}

// The 92 keys of the allowed table, written out independently of the manifests they come from.
std::set<std::string> expected_allowed_keys() {
  std::set<std::string> keys;
  auto add = [&](const std::string& module, std::vector<std::string> names) {
    for (auto& k : with_prefix(module, std::move(names))) keys.insert(k);
  };
  add("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
              "supports_multiple_windows", "shell_version", "version"});
  add("event", {"emit", "emit_to", "listen", "unlisten"});
  add("image", {"from_bytes", "from_path", "new", "rgba", "size"});
  add("menu", {"append",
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
               "text"});
  add("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
               "resolve_directory"});
  add("resources", {"close"});
  add("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
               "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
               "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});
  add("webview",
      {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  add("window",
      {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
       "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
       "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
       "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
       "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
       "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
       "scale_factor",       "scene_identifier",   "theme",           "title"});
  return keys;
}

TEST(PermissionManifests, ThirteenManifestsHold346PermissionsByTheAllowDenyRule) {
  const auto manifests = config::built_in_permission_manifests();
  const std::map<std::string, std::size_t> counts = {
      {"core", 0},          {"core:app", 30},     {"core:event", 8},     {"core:image", 10},
      {"core:menu", 44},    {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24},
      {"core:webview", 36}, {"core:window", 156}, {"dialog", 10},        {"log", 2},
      {"updater", 8}};
  std::size_t total = 0;
  ASSERT_EQ(manifests.size(), 13u);
  for (const auto& [key, manifest] : manifests) {
    ASSERT_TRUE(counts.contains(key)) << key;
    EXPECT_EQ(manifest.permissions.size(), counts.at(key)) << key;
    total += manifest.permissions.size();
    for (const auto& [id, permission] : manifest.permissions) {
      EXPECT_EQ(id, permission.identifier);
      const bool allow = id.starts_with("allow-");
      EXPECT_EQ(permission.commands_allowed.size(), allow ? 1u : 0u) << key << " " << id;
      EXPECT_EQ(permission.commands_denied.size(), allow ? 0u : 1u) << key << " " << id;
    }
  }
  EXPECT_EQ(total, 346u);
  const auto& dialog = manifests.at("dialog").permissions;
  for (const char* id : {"allow-ask", "allow-confirm"}) {
    EXPECT_EQ(dialog.at(id).commands_allowed, std::vector<std::string>{"message"});
  }
  for (const char* id : {"deny-ask", "deny-confirm"}) {
    EXPECT_EQ(dialog.at(id).commands_denied, std::vector<std::string>{"message"});
  }
  EXPECT_EQ(manifests.at("core:window").permissions.at("allow-is-always-on-top").commands_allowed,
            std::vector<std::string>{"is_always_on_top"});
  EXPECT_EQ(manifests.at("core").default_set->permissions.size(), 9u);
}

TEST(PermissionTables, AllowedTableHoldsExactly92LocalGrantsForMain) {
  const auto manifests = config::built_in_permission_manifests();
  const auto tables = config::built_in_command_tables(manifests);
  ASSERT_TRUE(tables.has_value());
  std::set<std::string> keys;
  for (const auto& [key, grants] : tables->allowed) {
    keys.insert(key);
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].context.local);
    ASSERT_EQ(grants[0].windows.size(), 1u);
    EXPECT_EQ(grants[0].windows[0].text(), "main");
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope_id.has_value());
  }
  EXPECT_EQ(keys, expected_allowed_keys());
  EXPECT_EQ(keys.size(), 92u);
  EXPECT_TRUE(tables->denied.empty());
  EXPECT_FALSE(tables->app_manifest);
}

TEST(LabelPattern, GlobsMatchLikeFnmatchAndUnclosedClassesFail) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  for (const Case& c : std::vector<Case>{{"main", "main", true},
                                         {"main", "main2", false},
                                         {"main", "Main", false},
                                         {"ma*", "main", true},
                                         {"ma?n", "main", true},
                                         {"m[a-c]in", "main", true},
                                         {"m[!a]in", "main", false},
                                         {"*", "a/b", true}}) {
    const auto p = config::LabelPattern::compile(c.pattern);
    ASSERT_TRUE(p.has_value()) << c.pattern;
    EXPECT_EQ(p->matches(c.label), c.match) << c.pattern << " vs " << c.label;
  }
  EXPECT_FALSE(config::LabelPattern::compile("m[ain").has_value());
  EXPECT_TRUE(config::LabelPattern::compile("m[]]ain").has_value());
}

TEST(PageOrigin, FrontendHostSchemeAndPortAreLocalAnyPath) {
  const std::string frontend = std::string(config::build_settings().origin) + "/desktop";
  ASSERT_EQ(frontend, "https://localhost:18443/desktop");
  struct Case {
    const char* url;
    bool local;
  };
  for (const Case& c : std::vector<Case>{
           {"https://localhost:18443/desktop", true},
           {"https://localhost:18443/other/page?x=1#frag", true},
           {"https://LOCALHOST:18443/", true},
           {"https://user@localhost:18443/desktop", true},
           {"http://localhost:18443/desktop", false},
           {"https://localhost:18444/desktop", false},
           {"https://localhost/desktop", false},
           {"https://127.0.0.2:18443/desktop", false},
           {"https://localhost.evil.example:18443/desktop", false},
           {"https://evil.example/https://localhost:18443/desktop", false},
           {"https://localhost:18443@evil.example/desktop", false},
           {"plomira-asset://localhost/index.html", true},
           {"plomira-ipc://localhost/", true},
           {"about:blank", false},
           {"data:text/html,hi", false},
           {"", false},
       }) {
    const PageOrigin origin = shell::classify_page_origin(c.url, frontend, shell::kCustomSchemes);
    EXPECT_EQ(origin.is_local(), c.local) << c.url;
    if (!c.local) {
      EXPECT_EQ(origin.url, c.url);
    }
  }
  // Default ports are the same origin as the port written out.
  EXPECT_TRUE(shell::classify_page_origin("https://plomira.example:443/x",
                                          "https://plomira.example/desktop", {})
                  .is_local());
  EXPECT_FALSE(shell::classify_page_origin("http://plomira.example/desktop",
                                           "https://plomira.example/desktop", {})
                   .is_local());
}

// The URL parser repairs addresses the way an address bar does; the engine hands over addresses it
// already wrote out plainly. An address only a repair would make local stays remote, and a host
// counts as the frontend's only in the frontend's own spelling.
TEST(PageOrigin, OnlyPlainlyWrittenAddressesAreLocal) {
  struct Case {
    const char* frontend;
    const char* url;
    bool local;
  };
  const char* const name = "https://localhost:18443/desktop";
  const char* const v4 = "https://127.0.0.1:18443/desktop";
  const char* const v6 = "https://[::1]:18443/desktop";
  for (const Case& c : std::vector<Case>{
           {name, "HTTPS://LocalHost:18443", true},
           {name, "https://localhost:018443/desktop", true},
           {name, "https://user:pass@localhost:18443/desktop", true},
           {name, "https://localhost:18443\\@evil.example/", true},  // "\\" ends the host
           {name, "https://localhost:18443#@evil.example", true},
           {name, "https://localhost:18443?@evil.example", true},
           {name, "https://evil.example\\@localhost:18443/", false},
           {name, "https://evil.example#@localhost:18443/", false},
           {name, "https://localhos%74:18443/desktop", false},
           {name, "https://localhost.:18443/desktop", false},
           {name, " https://localhost:18443/desktop", false},
           {name, "https://localhost:18443/desktop ", false},
           {name, "https://local\thost:18443/desktop", false},
           {name, "https://localhost:18443\n/desktop", false},
           {name, "https:localhost:18443/desktop", false},
           {name, "https:/localhost:18443/desktop", false},
           {name, "https:///localhost:18443/desktop", false},
           {name, "https:\\\\localhost:18443/desktop", false},
           {name, "https://localhost:+18443/desktop", false},
           {name, "https://localhost:-1/desktop", false},
           {name, "https://localhost:18443:18443/desktop", false},
           {name,
            "https://b\xc3\xbc"
            "cher.example:18443/",
            false},
           {v4, "https://127.0.0.1:18443/x", true},
           {v4, "https://127.1:18443/x", false},
           {v4, "https://0x7f.0.0.1:18443/x", false},
           {v4, "https://2130706433:18443/x", false},
           {v4, "https://127.0.0.1.:18443/x", false},
           {v6, "https://[::1]:18443/x", true},
           {v6, "https://[0:0::1]:18443/x", false},
           {v6, "https://[::0001]:18443/x", false},
           {v6, "https://[::1]/x", false},
       }) {
    EXPECT_EQ(shell::classify_page_origin(c.url, c.frontend, shell::kCustomSchemes).is_local(),
              c.local)
        << c.url << " under " << c.frontend;
  }
  // The application's own scheme origin ignores the host's case and any port.
  EXPECT_TRUE(shell::classify_page_origin("plomira-asset://LOCALHOST/x", name, {}).is_local());
  EXPECT_TRUE(shell::classify_page_origin("plomira-asset://localhost:1/x", name, {}).is_local());
  EXPECT_FALSE(shell::classify_page_origin("plomira-asset://other/x", name, {}).is_local());
}

// A module that answers every command it lists with its own key, so the table shows what ran.
class EchoModule final : public shell::CommandModule {
 public:
  EchoModule(std::string name, std::set<std::string> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string_view name() const override { return name_; }
  bool knows(std::string_view command) const override {
    return commands_.contains(std::string(command));
  }
  shell::CommandResult handle(std::string_view, const shell::CommandCall& call) override {
    return nlohmann::json(std::string("ran ") + std::string(call.key));
  }

 private:
  std::string name_;
  std::set<std::string> commands_;
};

class Admission : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = config::built_in_permission_authority();
    ASSERT_TRUE(built.has_value());
    authority_ = std::move(*built);
    // Each registered module knows every command its manifest names; "tray" and "log" are
    // absent, as in the program.
    for (const auto& [key, manifest] : authority_->manifests()) {
      if (key == "core" || key == "core:tray" || key == "log") continue;
      const std::string name = key.starts_with("core:") ? key.substr(5) : key;
      std::set<std::string> commands;
      for (const auto& [id, p] : manifest.permissions) {
        for (const auto& c : p.commands_allowed) commands.insert(c);
      }
      registry_.add(std::make_unique<EchoModule>(name, commands));
    }
    registry_.add(std::make_unique<EchoModule>("channel", std::set<std::string>{"fetch"}));
  }

  shell::CommandResult call(const std::string& key, const std::string& page,
                            const std::string& window = "main") {
    shell::Invocation invocation{
        .key = key,
        .args = nlohmann::json::object(),
        .raw = {},
        .window_label = window,
        .webview_label = window,
        .origin = shell::classify_page_origin(page, "https://localhost:18443/desktop",
                                              shell::kCustomSchemes)};
    return shell::admit_and_dispatch(invocation, *authority_, registry_);
  }

  std::unique_ptr<config::PermissionAuthority> authority_;
  shell::CommandRegistry registry_;
};

TEST_F(Admission, TableOfKeysOriginsAndWindowsGivesTheExactOutcomes) {
  const std::string local = "https://localhost:18443/desktop";
  const std::string local_other_path = "https://localhost:18443/elsewhere";
  const std::string plain_http = "http://localhost:18443/desktop";
  const std::string other_port = "https://localhost:18444/desktop";
  const std::string other_host = "https://127.0.0.2:18443/desktop";
  const std::string acl = "ACL";  // stands for "Command {key} not allowed by ACL"
  struct Case {
    std::string key;
    std::string page;
    std::string window;
    std::string outcome;  // "ran", acl, or the exact rejection text
  };
  std::vector<Case> cases = {
      {"plugin:window|title", local, "main", "ran"},
      {"plugin:window|title", local_other_path, "main", "ran"},
      {"plugin:window|title", local, "other", acl},
      {"plugin:window|title", local, "mainx", acl},
      {"plugin:window|title", plain_http, "main", acl},
      {"plugin:window|title", other_port, "main", acl},
      {"plugin:window|title", other_host, "main", acl},
      {"plugin:window|internal_toggle_maximize", local, "main", "ran"},
      {"plugin:window|set_title", local, "main", acl},
      {"plugin:window|close", local, "main", acl},
      {"plugin:window|start_dragging", local, "main", acl},
      {"plugin:window|no_such_command", local, "main", acl},
      {"plugin:window", local, "main", acl},
      {"plugin:webview|set_webview_zoom", local, "main", acl},
      {"plugin:webview|get_all_webviews", local, "main", "ran"},
      {"plugin:dialog|message", local, "main", acl},
      {"plugin:dialog|confirm", local, "main", acl},
      {"plugin:dialog|ask", local, "main", acl},
      {"plugin:dialog|open", local, "main", acl},
      {"plugin:dialog|save", local, "main", acl},
      {"plugin:log|log", local, "main", acl},
      {"plugin:updater|check", local, "main", acl},
      {"plugin:updater|download", local, "main", acl},
      {"plugin:updater|install", local, "main", acl},
      {"plugin:updater|download_and_install", local, "main", acl},
      {"plugin:tray|new", local, "main", "plugin tray not found"},
      {"plugin:tray|set_title", local, "main", "plugin tray not found"},
      {"plugin:tray|new", other_host, "main", acl},
      {"plugin:event|listen", local, "main", "ran"},
      {"plugin:app|shell_version", local, "main", "ran"},
      {"plugin:app|set_app_theme", local, "main", acl},
      {"plugin:resources|close", local, "main", "ran"},
      {"greet", local, "main", "Command greet not found"},
      {"greet", local, "other", "Command greet not found"},
      {"greet", other_host, "main", acl},
      {"greet", plain_http, "main", acl},
      {"plugin:channel|fetch", other_host, "main", "ran"},
      {"plugin:channel|fetch", local, "other", "ran"},
  };
  // Every key of the allowed table is admitted from the planner page, and refused elsewhere.
  for (const std::string& key : expected_allowed_keys()) {
    const bool tray = key.starts_with("plugin:tray|");
    cases.push_back({key, local, "main", tray ? "plugin tray not found" : "ran"});
    cases.push_back({key, other_host, "main", acl});
    cases.push_back({key, local, "other", acl});
  }
  for (const Case& c : cases) {
    const auto result = call(c.key, c.page, c.window);
    const std::string where = c.key + " from " + c.page + " in " + c.window;
    if (c.outcome == "ran") {
      ASSERT_TRUE(result.has_value()) << where << ": " << result.error();
      EXPECT_EQ(*result, "ran " + c.key) << where;
    } else {
      ASSERT_FALSE(result.has_value()) << where;
      const std::string expected =
          c.outcome == acl ? "Command " + c.key + " not allowed by ACL" : c.outcome;
      EXPECT_EQ(result.error(), expected) << where;
    }
  }
}

TEST_F(Admission, AnAdmittedCommandTheModuleLacksIsNotFoundByItsShortName) {
  // The registered "window" module here knows only what its manifest names; drop it and put in
  // one that lacks "title" to see the module's answer rather than the table's.
  registry_.add(std::make_unique<EchoModule>("window", std::set<std::string>{"inner_size"}));
  const auto result = call("plugin:window|title", "https://localhost:18443/desktop");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Command title not found");
}

TEST(CommandKey, SplitsAfterThePrefixAtTheFirstBar) {
  auto k = shell::CommandKey::parse("plugin:window|title");
  EXPECT_TRUE(k.is_module);
  EXPECT_EQ(k.module, "window");
  EXPECT_EQ(k.command, "title");
  k = shell::CommandKey::parse("plugin:window|title|extra");
  EXPECT_EQ(k.command, "title");
  k = shell::CommandKey::parse("plugin:window");
  EXPECT_EQ(k.module, "window");
  EXPECT_EQ(k.command, "");
  k = shell::CommandKey::parse("window|title");
  EXPECT_FALSE(k.is_module);
}

}  // namespace

namespace {

TEST(AppContextPermissions, TheContextCarriesTheAuthorityWithTheAllowedTable) {
  const auto context = plomira::config::create_app_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  ASSERT_NE(context->permissions, nullptr);
  EXPECT_EQ(context->permissions->allowed_key_count(), 92u);
  EXPECT_EQ(context->permissions->manifests().size(), 13u);
}

}  // namespace
