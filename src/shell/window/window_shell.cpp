/*
 * Builds the one window's shell: an event bus whose events run as scripts in a web view, the
 * bridge with its registry of modules, the window events and the open-window list. When the list
 * empties, the shell asks the loop to exit. Scheme requests and ipc messages are accepted only
 * from the web view labelled like the window, and ipc answers go back as scripts. A new document
 * drops the old one's listeners, its bridge state and every resource. A chosen menu item may run a
 * predefined action, and the page then hears its id.
 */
#include "shell/window/window_shell.hpp"

#include "shell/bridge/page_origin.hpp"
#include "shell/menu/predefined_items.hpp"
#include "shell/modules/channel_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/image_module.hpp"
#include "shell/modules/path_module.hpp"
#include "shell/modules/resources_module.hpp"
#include "shell/modules/webview_module.hpp"
#include "shell/modules/window_module.hpp"

namespace plomira::shell {

// Members are initialised in their declaration order: settings_ and events_ come before bridge_
// and window_events_, which read them. Reordering the fields in the header would hand those
// members uninitialised values.
WindowShell::WindowShell(Settings settings, Ports ports)
    : settings_(std::move(settings)),
      ports_(std::move(ports)),
      events_([this](std::string_view label, const std::string& script) {
        // The bus reaches a page only by running a script in the labelled web view.
        ports_.web_views.evaluate_script(label, script);
      }),
      bridge_(settings_.bridge_key, settings_.authority, settings_.frontend_location),
      window_events_(events_, settings_.window_label, ports_.theme),
      open_windows_([this] { request_exit(); }) {
  // Every module the page may call, sharing one event bus and one resource table.
  CommandRegistry& modules = bridge_.registry();
  modules.add(std::make_unique<EventModule>(events_));
  modules.add(std::make_unique<WindowModule>(ports_.windows));
  modules.add(std::make_unique<WebviewModule>(ports_.windows));
  modules.add(std::make_unique<AppModule>(settings_.app));
  modules.add(std::make_unique<ChannelModule>());
  auto menu = std::make_unique<MenuModule>(MenuModule::Setup{
      .resources = resources_,
      .decoder = ports_.image_decoder,
      .process_name = settings_.process_name,
      .about = settings_.about,
      .main_window = settings_.window_label,
  });
  // Taken before the move, because menu is empty once the registry holds the module.
  menu_ = menu.get();
  modules.add(std::move(menu));
  modules.add(std::make_unique<ImageModule>(resources_, ports_.image_decoder));
  modules.add(std::make_unique<ResourcesModule>(resources_));
  modules.add(std::make_unique<PathModule>(settings_.identifier, settings_.executable_dir));
}

WindowShell::PageSetup WindowShell::page_setup(std::string_view webview_label) const {
  const std::string& planner = settings_.frontend_location;
  // With no origin text for the frontend location, the scripts get an empty planner origin.
  PageSetup setup{.scripts = page_scripts({.bridge_key = settings_.bridge_key,
                                           .planner_origin = web_origin_text(planner).value_or(""),
                                           .window_label = settings_.window_label,
                                           .webview_label = std::string(webview_label),
                                           .freeze_prototype = settings_.freeze_prototype,
                                           .zoom_hotkeys = settings_.zoom_hotkeys,
                                           .message_limit = kMaxPageMessageBytes,
                                           .message_head = Bridge::kIpcHeadBytes}),
                  .planner_pattern = user_script_pattern(planner).value_or("")};
  // No pattern can name the planner's documents: no page gets the key, nor the message handler.
  if (setup.planner_pattern.empty()) {
    std::erase_if(setup.scripts, [](const PageScript& script) {
      return script.audience == ScriptAudience::planner_only ||
             script.audience == ScriptAudience::planner_world;
    });
  }
  return setup;
}

std::optional<CallingPage> WindowShell::calling_page(
    std::optional<std::string_view> webview_label) const {
  // The one window's web view shares the window's label, so any other label, or none, gets no
  // calling page.
  if (!webview_label || *webview_label != settings_.window_label) return std::nullopt;
  // The address is the web view's current one, read at the time of each call.
  return CallingPage{ports_.web_views.current_address(*webview_label), settings_.window_label,
                     std::string(*webview_label)};
}

std::optional<SchemeReply> WindowShell::command_request(
    const SchemeRequest& request, std::optional<std::string_view> webview_label) {
  return bridge_.handle_scheme_request(request, calling_page(webview_label));
}

void WindowShell::ipc_message(std::string_view message,
                              std::optional<std::string_view> webview_label) {
  const auto page = calling_page(webview_label);
  // A message from any other web view is dropped without a reply.
  if (!page) return;
  if (const auto script = bridge_.handle_ipc_message(message, page))
    ports_.web_views.evaluate_script(page->webview_label, *script);
}

void WindowShell::ipc_message_over_limit(std::string_view head,
                                         std::optional<std::string_view> webview_label) {
  const auto page = calling_page(webview_label);
  if (!page) return;
  if (const auto script = bridge_.handle_ipc_message_over_limit(head, page))
    ports_.web_views.evaluate_script(page->webview_label, *script);
}

void WindowShell::page_replaced(std::string_view webview_label) {
  // What the old document left goes with it, so nothing piles up across reloads.
  events_.forget_webview(webview_label);
  bridge_.page_gone(webview_label);
  // The whole resource table is cleared, whatever the label.
  resources_.clear();
}

void WindowShell::set_menu_host(ports::MenuHost* host) {
  menu_host_ = host;
  // menu_ is set in the constructor, so it is never null here.
  menu_->set_host(host);
}

void WindowShell::choose_menu_item(std::shared_ptr<ports::MenuNode> item) {
  // Until set_menu_actions gives actions, perform does nothing for a predefined item.
  choose_item(std::move(item), {.perform =
                                    [this](const ports::MenuNode& chosen) {
                                      if (menu_actions_)
                                        perform_predefined(chosen, settings_.about, *menu_actions_,
                                                           [this] { request_exit(); });
                                    },
                                .chosen =
                                    [this](const std::shared_ptr<ports::MenuNode>& chosen) {
                                      menu_item_chosen(*chosen);
                                    }});
}

bool WindowShell::menu_shortcut(const KeyChord& chord) {
  const std::shared_ptr<ports::MenuNode> menu = shown_menu();
  // With no shown menu, no shortcut can match.
  const auto found = menu ? find_shortcut(*menu, chord, has_meaning_here) : nullptr;
  if (!found) return false;
  // A click draws a check item's new state itself; a key leaves it to the next drawing.
  if (found->kind == ports::MenuKind::check && menu_host_) menu_host_->refresh();
  choose_menu_item(found);
  return true;
}

void WindowShell::menu_item_chosen(const ports::MenuNode& item) {
  // The page hears only the item's id.
  events_.emit(kMenuEvent, item.id);
}

// Quit and the last window's end: the loop ends and the Exit step that follows honours a pending
// restart.
void WindowShell::request_exit() const {
  // Without a loop the request goes nowhere; when there is one, the exit is requested with code 0.
  if (ports_.loop) ports_.loop->post_exit_request(0);
}

}  // namespace plomira::shell
