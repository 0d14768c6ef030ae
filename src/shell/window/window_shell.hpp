#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_authority.hpp"
#include "ports/event_loop.hpp"
#include "ports/image_decoder.hpp"
#include "ports/menu_host.hpp"
#include "ports/menu_item_actions.hpp"
#include "ports/menu_node.hpp"
#include "ports/web_view_host.hpp"
#include "ports/window_queries.hpp"
#include "shell/bridge/bridge.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/events/event_bus.hpp"
#include "shell/menu/menu_shortcut.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/page/page_scripts.hpp"
#include "shell/window/open_windows.hpp"
#include "shell/window/window_events.hpp"

namespace plomira::shell {

// The shell around the one window: the command bridge with every module the page may call, the
// page's events, the application menu's model, and what the desktop reports about the window and
// its page. A desktop backend feeds it (signals in) and carries out what it asks through the
// interfaces it was given (calls out). Main thread only; lives as long as the event loop runs.
class WindowShell {
 public:
  struct Settings {
    std::string_view bridge_key;
    const config::PermissionAuthority& authority;
    std::string frontend_location;
    std::string window_label;  // the one window's label, also its web view's
    AppIdentity app;
    std::string process_name;  // fills the About, Hide and Quit labels
    ports::AboutInfo about;    // what the About item shows
    std::string identifier;    // names the App* directories
    std::string executable_dir;
    bool zoom_hotkeys = false;      // the window record's keyboard zoom
    bool freeze_prototype = false;  // from the security section
  };
  // The interfaces the desktop offers the shell, and its theme at the start; everything outlives
  // the shell. (Not ports::Desktop, which the composition root takes these from.)
  struct Ports {
    ports::WebViewHost& web_views;
    const ports::WindowQueries& windows;
    std::shared_ptr<ports::ImageDecoder> image_decoder;
    ports::Theme theme;  // the theme when the shell starts
    // Asked to exit by Quit and when the last window has gone; none: nothing ends the loop.
    std::shared_ptr<ports::EventLoop> loop;
  };

  // What a new web view gets before it loads anything: the page scripts in their order, each for
  // its audience, and the engine's pattern for the planner's documents. Every script for the
  // planner (`planner_only`, `planner_world`) comes with a pattern, so a desktop limits it to the
  // pattern's documents as given: engines read a missing allow list as "every document". Without a
  // planner origin there is no pattern, and no script carries the key.
  struct PageSetup {
    std::vector<PageScript> scripts;
    std::string planner_pattern;
  };

  WindowShell(Settings settings, Ports ports);
  WindowShell(const WindowShell&) = delete;
  WindowShell& operator=(const WindowShell&) = delete;

  // The menu bar and pop-ups from now on show the application menu and every change to it.
  void set_menu_host(ports::MenuHost* host);
  // The predefined items (Copy, Close, About ...) are carried out through `actions` from now on.
  void set_menu_actions(ports::MenuItemActions* actions) { menu_actions_ = actions; }

  PageSetup page_setup(std::string_view webview_label) const;

  // A command request on the command scheme from the web view labelled `webview_label`, nothing
  // when that web view is not the shell's (or no longer exists). Nothing back: drop the request
  // unanswered.
  std::optional<SchemeReply> command_request(const SchemeRequest& request,
                                             std::optional<std::string_view> webview_label);
  // A text a page posted with window.ipc.postMessage; the answer goes back as a script.
  void ipc_message(std::string_view message, std::optional<std::string_view> webview_label);
  // A text over the size limit, of which only its start `head` was taken (at least
  // Bridge::kIpcHeadBytes when the text is that long): refused as the whole text would be.
  void ipc_message_over_limit(std::string_view head, std::optional<std::string_view> webview_label);
  // The web view committed a new document: the old one's listeners and resource ids are gone.
  void page_replaced(std::string_view webview_label);
  // A menu item was chosen with the pointer: a check item flips, a predefined item acts, then the
  // page hears the item's id.
  void choose_menu_item(std::shared_ptr<ports::MenuNode> item);
  // A key press the page left alone: when it is the shortcut of an item of the shown menu that
  // means something here, that item is chosen, and a check item's new state is drawn. True then.
  bool menu_shortcut(const KeyChord& chord);
  // A menu item was chosen: the page hears its id.
  void menu_item_chosen(const ports::MenuNode& item);

  WindowEvents& window_events() { return window_events_; }
  // The windows the desktop reports opened and gone; the last one to go ends the loop.
  OpenWindows& open_windows() { return open_windows_; }
  const std::string& window_label() const { return settings_.window_label; }
  // What the About item shows when the page gave it nothing of its own.
  const ports::AboutInfo& about() const { return settings_.about; }
  // The menu the main window's bar shows.
  std::shared_ptr<ports::MenuNode> shown_menu() const { return menu_->shown_menu(); }

 private:
  std::optional<CallingPage> calling_page(std::optional<std::string_view> webview_label) const;
  void request_exit() const;

  Settings settings_;
  Ports ports_;
  EventBus events_;
  ResourceTable resources_;
  Bridge bridge_;
  WindowEvents window_events_;
  OpenWindows open_windows_;
  MenuModule* menu_ = nullptr;  // owned by the bridge's registry
  ports::MenuHost* menu_host_ = nullptr;
  ports::MenuItemActions* menu_actions_ = nullptr;
};

}  // namespace plomira::shell
