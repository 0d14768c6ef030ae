/*
 * Tests WindowShell's wiring against fakes. FakeWebViews records scripts and reports a settable
 * address, NoWindows reports no windows or monitors, and FakeLoop records exit requests. The
 * fixture builds one shell from the built-in permission authority, and post() forms a scheme
 * request as the page sends one: percent-encoded command path, key header, JSON content type and
 * the planner's origin. The tests cover module routing, refusal of other web views and remote
 * pages, menu events and shortcuts, exit requests, IPC replies, and which page scripts carry the
 * key.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/permission_authority.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/window/window_shell.hpp"
#include "support/ipc_text.hpp"
#include "support/recording_menu_item_actions.hpp"

namespace plomira::shell {
namespace {

// Passed to the shell as bridge_key and sent by post() as the invoke-key header, so fixture
// requests carry the key the shell expects.
constexpr std::string_view kKey = "Hx8]q!rK0b-/wZ@v3&Tn";
// Both the shell's frontend location and the address FakeWebViews reports by default; its origin
// is the one post() sends.
constexpr std::string_view kPlanner = "https://localhost:18443/desktop";

// The web view as the shell drives it: the scripts it was asked to run, the page it shows.
class FakeWebViews final : public ports::WebViewHost {
 public:
  bool is_main_thread() const override { return true; }
  // Every label exists and every call is on the main thread, so only the shell's own rules can
  // refuse a call.
  bool has_web_view(std::string_view) const override { return true; }
  void evaluate_script_impl(std::string_view label, const std::string& script) override {
    scripts.emplace_back(label, script);
  }
  std::string current_address_impl(std::string_view) const override { return address; }

  // Tests overwrite this to play a page that has navigated to another address.
  std::string address = std::string(kPlanner);
  std::vector<std::pair<std::string, std::string>> scripts;
};

// A desktop with no windows and no monitors.
class NoWindows final : public ports::WindowQueries {
 public:
  bool is_main_thread() const override { return true; }
  std::vector<std::string> window_labels_impl() const override { return {}; }
  // No label names a window.
  ports::WindowView* window_impl(std::string_view) const override { return nullptr; }
  std::vector<ports::MonitorInfo> monitors_impl() const override { return {}; }
  std::optional<ports::MonitorInfo> primary_monitor_impl() const override { return std::nullopt; }
  ports::PhysicalPosition cursor_position_impl() const override { return {}; }
};

// The event loop: the exit requests it was given.
class FakeLoop final : public ports::EventLoop {
 public:
  bool is_main_thread() const override { return true; }
  // Records the code and reports the request as accepted.
  bool post_exit_request(int code) override {
    exit_requests.push_back(code);
    return true;
  }
  void release_native_resources() override {}
  std::vector<int> exit_requests;
};

class WindowShellTest : public ::testing::Test {
 protected:
  // ':' and '|' are percent-encoded and every other character is copied as is, so
  // "plugin:app|version" becomes "/plugin%3Aapp%7Cversion".
  static SchemeRequest post(std::string_view command, std::string body = "{}") {
    std::string path = "/";
    for (const char c : command) {
      if (c == ':') {
        path += "%3A";
      } else if (c == '|') {
        path += "%7C";
      } else {
        path += c;
      }
    }
    SchemeRequest request{.method = "POST",
                          .path = path,
                          .headers = {},
                          .read_body = [body = std::move(body)]() mutable {
                            return SchemeBody{.bytes = std::move(body), .too_large = false};
                          }};
    request.headers["plomira-invoke-key"] = std::string(kKey);
    request.headers["content-type"] = "application/json";
    // Matches kPlanner's scheme, host and port, so the request looks as if it came from the
    // planner page.
    request.headers["origin"] = "https://localhost:18443";  // the engine's, for the planner
    return request;
  }

  std::optional<SchemeReply> call(std::string_view command, std::string body = "{}") {
    return shell_.command_request(post(command, std::move(body)), "main");
  }

  // The parameter lets a test build a shell whose frontend address has no usable origin.
  WindowShell::Settings settings(std::string frontend_location = std::string(kPlanner)) {
    return {
        .bridge_key = kKey,
        .authority = *authority_,
        .frontend_location = std::move(frontend_location),
        .window_label = "main",
        .app = {"Plomira", "0.1.4", "localhost.planner", "app"},
        .process_name = "Plomira Beta",
        .about = {.name = "Plomira",
                  .version = "0.1.4",
                  .copyright = std::nullopt,
                  .icon = nullptr},
        .identifier = "localhost.planner",
        .executable_dir = "/opt/Plomira.app/Contents/MacOS",
    };
  }
  WindowShell::Ports ports() {
    return {
        .web_views = web_views_,
        .windows = windows_,
        .image_decoder = nullptr,
        .theme = ports::Theme::light,
        .loop = loop_,
    };
  }

  // Declared before shell_, which holds this authority through settings(); members are initialised
  // in declaration order.
  std::unique_ptr<config::PermissionAuthority> authority_ =
      std::move(*config::built_in_permission_authority());
  FakeWebViews web_views_;
  NoWindows windows_;
  std::shared_ptr<FakeLoop> loop_ = std::make_shared<FakeLoop>();
  // Declared last so that settings() and ports() read members that are already built.
  WindowShell shell_{settings(), ports()};
};

// A menu bar that records what it was asked to show.
class RecordingMenuHost final : public ports::MenuHost {
 public:
  bool is_main_thread() const override { return true; }
  // Keeps the label and the menu pointer, so tests can compare the pointer with shown_menu().
  bool show_menu_bar_impl(const std::string& window_label,
                          std::shared_ptr<ports::MenuNode> menu) override {
    shown.emplace_back(window_label, std::move(menu));
    return true;
  }
  void refresh_impl() override { ++refreshes; }
  Popup popup_impl(const std::string&, std::shared_ptr<ports::MenuNode>,
                   std::optional<Point>) override {
    // Popups are never shown by this host.
    return Popup::not_shown;
  }

  std::vector<std::pair<std::string, std::shared_ptr<ports::MenuNode>>> shown;
  int refreshes = 0;
};

using RecordingActions = fakes::RecordingMenuItemActions;

TEST_F(WindowShellTest, EveryModuleThePageMayCallIsWired) {
  // One admitted command per module; whatever it answers, it is not "plugin … not found".
  for (const std::string_view command :
       {"plugin:event|unlisten", "plugin:window|title", "plugin:webview|webview_size",
        "plugin:app|version", "plugin:menu|new", "plugin:image|size", "plugin:resources|close",
        "plugin:path|basename"}) {
    // Any reply at all shows the command reached its module; the check below rules out the "plugin
    // … not found" answer.
    const auto reply = call(command);
    ASSERT_TRUE(reply.has_value()) << command;
    EXPECT_FALSE(reply->body.starts_with("plugin ")) << command << ": " << reply->body;
  }
  const auto version = call("plugin:app|version");
  EXPECT_EQ(version->status, 200);
  // The body is JSON, so a string version arrives in quotes.
  EXPECT_EQ(version->body, "\"0.1.4\"");
  const auto basename = call("plugin:path|basename", R"({"path":"/a/b.txt"})");
  EXPECT_EQ(basename->body, "\"b.txt\"");
}

TEST_F(WindowShellTest, OnlyTheShellsWebViewCalls) {
  // A web view label other than the shell's "main" gets the no-web-view answer, and so does a
  // missing label.
  const auto unknown = shell_.command_request(post("plugin:app|version"), "other");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_EQ(unknown->body, Bridge::kNoWebView);
  const auto gone = shell_.command_request(post("plugin:app|version"), std::nullopt);
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->body, Bridge::kNoWebView);
}

TEST_F(WindowShellTest, ARemotePageIsRefused) {
  web_views_.address = "https://elsewhere.example/desktop";
  // FakeWebViews now reports a remote address, so the permission check refuses even an otherwise
  // admitted command.
  const auto reply = call("plugin:app|version");
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(reply->body.find("not allowed by ACL"), std::string::npos) << reply->body;
}

TEST_F(WindowShellTest, ChosenMenuItemsReachListeningPagesUntilTheyLoadAnew) {
  // Handler 9 listens for menu events with an Any target, so events for every window reach it.
  const auto listen =
      call("plugin:event|listen",
           R"({"event":"plomira://menu-event","target":{"kind":"Any"},"handler":9})");
  ASSERT_TRUE(listen.has_value());
  ASSERT_EQ(listen->status, 200) << listen->body;

  ports::MenuNode item;
  item.id = "file.open";
  // The chosen item is sent as one script to "main" that holds the item's id as a JSON string.
  shell_.menu_item_chosen(item);
  ASSERT_EQ(web_views_.scripts.size(), 1u);
  EXPECT_EQ(web_views_.scripts[0].first, "main");
  EXPECT_NE(web_views_.scripts[0].second.find("\"file.open\""), std::string::npos);

  // Replacing the page drops its listeners, so the second choice sends no script.
  shell_.page_replaced("main");
  shell_.menu_item_chosen(item);
  EXPECT_EQ(web_views_.scripts.size(), 1u);
}

TEST_F(WindowShellTest, TheLastWindowToGoAndQuitEachAskTheLoopToExit) {
  shell_.open_windows().opened("main");
  shell_.open_windows().closed("main");
  // Closing the last open window asks the loop to exit with code 0.
  EXPECT_EQ(loop_->exit_requests, std::vector<int>{0});

  // Quit, by pointer or by its shortcut, ends the loop the same way.
  RecordingActions actions;
  shell_.set_menu_actions(&actions);
  // Ctrl+Q is handled as Quit: it asks the loop for a second exit with code 0 and records nothing
  // in the menu actions.
  EXPECT_TRUE(shell_.menu_shortcut({"Q", ports::Accelerator::control}));
  EXPECT_EQ(loop_->exit_requests, (std::vector<int>{0, 0}));
  EXPECT_TRUE(actions.done.empty());

  // Windows the loop's end takes down ask for nothing more.
  shell_.open_windows().opened("main");
  shell_.open_windows().closing_all();
  // closing_all came first, so this last close adds no exit request.
  shell_.open_windows().closed("main");
  EXPECT_EQ(loop_->exit_requests.size(), 2u);
}

TEST_F(WindowShellTest, AShortcutThePageLeftAloneChoosesItsItemWhichActsBeforeThePageHears) {
  RecordingMenuHost host;
  RecordingActions actions;
  shell_.set_menu_host(&host);
  shell_.set_menu_actions(&actions);
  const auto listen =
      call("plugin:event|listen",
           R"({"event":"plomira://menu-event","target":{"kind":"Any"},"handler":9})");
  ASSERT_EQ(listen->status, 200) << listen->body;
  // Every script the page is sent, and what the desktop has done by then.
  std::vector<std::string> order;
  // Moves the desktop actions done so far into order, then adds one "page hears" entry per script
  // sent, and clears both sources.
  const auto record = [&] {
    order.insert(order.end(), actions.done.begin(), actions.done.end());
    actions.done.clear();
    order.insert(order.end(), web_views_.scripts.size(), "page hears");
    web_views_.scripts.clear();
  };
  // Drops any script sent before the shortcuts, so order records only what the shortcuts cause.
  web_views_.scripts.clear();

  // Ctrl+W matches Close Window: the close action runs and one menu event is sent.
  EXPECT_TRUE(shell_.menu_shortcut({"W", ports::Accelerator::control}));  // Close Window
  record();
  EXPECT_EQ(order, (std::vector<std::string>{"close", "page hears"}));
  // Hide Others means nothing here: its shortcut is no shortcut, and the key goes on.
  order.clear();
  // Ctrl+Alt+H, Ctrl+K and an empty key all return false, so the key is left for others to handle
  // and nothing is done or sent.
  EXPECT_FALSE(shell_.menu_shortcut({"H", ports::Accelerator::control | ports::Accelerator::alt}));
  EXPECT_FALSE(shell_.menu_shortcut({"K", ports::Accelerator::control}));
  EXPECT_FALSE(shell_.menu_shortcut({"", ports::Accelerator::control}));
  record();
  EXPECT_TRUE(order.empty());

  // A check item chosen by key flips and is drawn again; one chosen by pointer draws itself.
  auto check = std::make_shared<ports::MenuNode>();
  check->kind = ports::MenuKind::check;
  check->id = "view.grid";
  check->text = "Grid";
  check->accelerator = *ports::parse_accelerator("Ctrl+G");
  // Appends the check item to the last submenu of the menu on show, so Ctrl+G can now find it.
  shell_.shown_menu()->items.back()->items.push_back(check);
  const int refreshes = host.refreshes;
  // Chosen by shortcut, the item flips to checked and the menu host is refreshed once.
  EXPECT_TRUE(shell_.menu_shortcut({"G", ports::Accelerator::control}));
  EXPECT_TRUE(check->checked);
  EXPECT_EQ(host.refreshes, refreshes + 1);
  // Chosen by pointer, it flips back with no extra refresh, so the count stays at one more than
  // before.
  shell_.choose_menu_item(check);
  EXPECT_FALSE(check->checked);
  EXPECT_EQ(host.refreshes, refreshes + 1);
  record();
  // Each choice sent one menu event, so two "page hears" entries and no desktop actions.
  EXPECT_EQ(order, (std::vector<std::string>{"page hears", "page hears"}));

  // About by pointer shows the settings' About info.
  order.clear();
  // The first item of the first submenu is About, and choosing it shows the About info from the
  // settings.
  shell_.choose_menu_item(shell_.shown_menu()->items.front()->items.front());
  record();
  EXPECT_EQ(order, (std::vector<std::string>{"about", "page hears"}));
  ASSERT_EQ(actions.shown_about.size(), 1u);
  EXPECT_EQ(actions.shown_about[0].name, "Plomira");
}

TEST_F(WindowShellTest, AnIpcMessageIsAnsweredInThePage) {
  // callback 1 and error 2 are the handler ids the answer goes to, and key carries the bridge key.
  const nlohmann::json message = {{"cmd", "plugin:app|version"},
                                  {"callback", 1},
                                  {"error", 2},
                                  {"payload", nlohmann::json::object()},
                                  {"options", {{"customSchemeBlocked", true}}},
                                  {"key", kKey}};
  // The answer comes back as a script to "main" that contains the version.
  shell_.ipc_message(fakes::ipc_text_of(message), "main");
  ASSERT_EQ(web_views_.scripts.size(), 1u);
  EXPECT_NE(web_views_.scripts[0].second.find("0.1.4"), std::string::npos)
      << web_views_.scripts[0].second;

  // With no web view label the message is dropped and no script is sent.
  shell_.ipc_message(fakes::ipc_text_of(message), std::nullopt);
  EXPECT_EQ(web_views_.scripts.size(), 1u);
}

TEST_F(WindowShellTest, TheApplicationMenuIsShown) {
  const auto menu = shell_.shown_menu();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->items.empty());
}

TEST_F(WindowShellTest, TheMenuBarShowsTheApplicationMenuOfTheMainWindow) {
  RecordingMenuHost host;
  // Setting the host shows the current application menu on it straight away, for window "main".
  shell_.set_menu_host(&host);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].first, "main");
  ASSERT_EQ(host.shown[0].second, shell_.shown_menu());

  // The application submenu is titled with the package name; its items carry the process name,
  // and its About item what the settings say.
  const ports::MenuNode& app = *host.shown[0].second->items.front();
  EXPECT_EQ(app.label(), "Plomira");
  std::vector<std::string> labels;
  for (const auto& item : app.items) labels.push_back(item->label());
  EXPECT_NE(std::ranges::find(labels, "About Plomira Beta"), labels.end());
  EXPECT_NE(std::ranges::find(labels, "Quit Plomira Beta"), labels.end());
  // The About item carries the settings' About info, with version 0.1.4.
  ASSERT_TRUE(app.items.front()->about.has_value());
  EXPECT_EQ(app.items.front()->about->version, "0.1.4");
  EXPECT_EQ(shell_.about().name, "Plomira");

  // A change the page makes reaches the bar.
  const auto created = call("plugin:menu|new", R"({"kind":"Menu","options":{}})");
  ASSERT_TRUE(created.has_value());
  ASSERT_EQ(created->status, 200) << created->body;
  // The reply body is a JSON array whose first element is the new menu's resource id.
  const auto rid = nlohmann::json::parse(created->body)[0];
  const auto set = call("plugin:menu|set_as_app_menu", nlohmann::json{{"rid", rid}}.dump());
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->status, 200) << set->body;
  // set_as_app_menu shows the page's new menu on the bar: a second entry, different from the first
  // menu.
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[1].first, "main");
  EXPECT_EQ(host.shown[1].second, shell_.shown_menu());
  EXPECT_NE(host.shown[1].second, host.shown[0].second);
}

TEST_F(WindowShellTest, TheCloseRequestIsHeldOnlyWhileThePageListens) {
  EXPECT_FALSE(shell_.window_events().close_requested());
  const auto listen = call(
      "plugin:event|listen",
      R"({"event":"plomira://close-requested","target":{"kind":"Window","label":"main"},"handler":4})");
  ASSERT_TRUE(listen.has_value());
  ASSERT_EQ(listen->status, 200) << listen->body;
  // With a listener on window "main" the request is held, and the single script sent to the page
  // is the close-requested event itself.
  EXPECT_TRUE(shell_.window_events().close_requested());
  ASSERT_EQ(web_views_.scripts.size(), 1u);
  EXPECT_NE(web_views_.scripts[0].second.find("plomira://close-requested"), std::string::npos);

  // The next document has not asked: the window closes.
  shell_.page_replaced("main");
  EXPECT_FALSE(shell_.window_events().close_requested());
}

TEST_F(WindowShellTest, OnlyThePlannersDocumentsGetTheKey) {
  const WindowShell::PageSetup setup = shell_.page_setup("main");
  EXPECT_EQ(setup.planner_pattern, "https://localhost/*");
  bool planner_transport = false;
  for (const PageScript& script : setup.scripts) {
    // A script contains the key exactly when it is meant only for planner documents, and at least
    // one such script must exist.
    const bool keyed = script.source.find(kKey) != std::string::npos;
    EXPECT_EQ(keyed, script.audience == ScriptAudience::planner_only);
    planner_transport |= script.audience == ScriptAudience::planner_only;
  }
  EXPECT_TRUE(planner_transport);

  // An address no pattern can name: no document gets the key, the others keep their scripts.
  WindowShell no_origin(settings("data:text/html,planner"), ports());
  const WindowShell::PageSetup without = no_origin.page_setup("main");
  EXPECT_EQ(without.planner_pattern, "");
  EXPECT_FALSE(without.scripts.empty());
  for (const PageScript& script : without.scripts) {
    EXPECT_NE(script.audience, ScriptAudience::planner_only);
    EXPECT_NE(script.audience, ScriptAudience::planner_world);
    EXPECT_EQ(script.source.find(kKey), std::string::npos);
  }
}

}  // namespace
}  // namespace plomira::shell
