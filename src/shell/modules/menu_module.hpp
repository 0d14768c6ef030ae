#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ports/image_decoder.hpp"
#include "ports/menu_host.hpp"
#include "ports/menu_node.hpp"
#include "shell/bridge/command_arguments.hpp"
#include "shell/bridge/resource_table.hpp"
#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// A menu object the page holds by id.
struct MenuResource final : Resource {
  explicit MenuResource(std::shared_ptr<ports::MenuNode> n) : node(std::move(n)) {}
  std::shared_ptr<ports::MenuNode> node;
};

// How far from the window's content origin a pop-up menu may be asked to open, in pixels.
inline constexpr double kMaxPopupOffset = 100000;

// The event pages hear when a menu item is chosen; its payload is the item's id.
inline constexpr std::string_view kMenuEvent = "plomira://menu-event";

// The application's menus: the default one built at start, the one installed as the application
// menu, and the ones the page builds and changes through "plugin:menu|...". Main thread only.
class MenuModule final : public TableModule {
 public:
  struct Setup {
    ResourceTable& resources;
    std::shared_ptr<ports::ImageDecoder> decoder;
    std::string process_name;  // fills the About, Hide and Quit labels
    ports::AboutInfo about;    // what the About item shows
    std::string main_window;   // the label of the window whose menu bar shows the app menu
  };
  explicit MenuModule(Setup setup);

  // The default menu is built and installed as the application menu when the module is made;
  // the host shows it from now on and after every change.
  void set_host(ports::MenuHost* host);
  const std::shared_ptr<ports::MenuNode>& app_menu() const { return app_menu_; }
  // The menu the main window's bar shows: the window's own menu, else the application menu.
  std::shared_ptr<ports::MenuNode> shown_menu() const;

  // The page that held the menu ids is gone.
  void page_gone(std::string_view webview_label) override;

 private:
  using NodeResult = std::expected<std::shared_ptr<ports::MenuNode>, std::string>;

  // The commands, one member each.
  CommandResult new_object(const CommandCall& call);
  CommandResult create_default(const CommandCall& call);
  CommandResult append(const CommandCall& call);
  CommandResult prepend(const CommandCall& call);
  CommandResult insert(const CommandCall& call);
  CommandResult remove(const CommandCall& call);
  CommandResult remove_at(const CommandCall& call);
  CommandResult items(const CommandCall& call);
  CommandResult get(const CommandCall& call);
  CommandResult popup(const CommandCall& call);
  CommandResult set_as_app_menu(const CommandCall& call);
  CommandResult set_as_window_menu(const CommandCall& call);
  CommandResult set_as_windows_menu(const CommandCall& call);
  CommandResult set_as_help_menu(const CommandCall& call);
  CommandResult text(const CommandCall& call);
  CommandResult set_text(const CommandCall& call);
  CommandResult is_enabled(const CommandCall& call);
  CommandResult set_enabled(const CommandCall& call);
  CommandResult set_accelerator(const CommandCall& call);
  CommandResult is_checked(const CommandCall& call);
  CommandResult set_checked(const CommandCall& call);
  CommandResult set_icon(const CommandCall& call);

  // Inserts `items` into `target` from `position` on, unless the menus shown grow too large.
  CommandResult add_items(ports::MenuNode& target,
                          const std::vector<std::shared_ptr<ports::MenuNode>>& items,
                          std::size_t position);

  // Readers of the menu object a command names ("rid" and "kind" among its arguments, or a
  // reference in `member`), each checking that it is of the sort the command works on.
  template <class T>
  using Reader = ArgumentReader<T>;
  Reader<std::shared_ptr<ports::MenuNode>> menu_object(std::string_view member = "rid") const;
  Reader<std::shared_ptr<ports::MenuNode>> whole_menu(std::string_view refusal) const;  // a Menu
  Reader<std::shared_ptr<ports::MenuNode>> leaf_or_submenu() const;  // text and state
  Reader<std::shared_ptr<ports::MenuNode>> leaf() const;             // a shortcut too
  Reader<std::shared_ptr<ports::MenuNode>> of_kind(ports::MenuKind kind) const;
  Reader<std::shared_ptr<ports::MenuNode>> container() const;  // a Menu or a Submenu
  // The "items" to add: one reference or a list of them.
  Reader<std::vector<std::shared_ptr<ports::MenuNode>>> item_list() const;
  Reader<std::shared_ptr<const ports::Image>> icon_image() const;  // "icon"; absent or null is none

  NodeResult create(const nlohmann::json& args);
  NodeResult held(const nlohmann::json& args, std::string_view member = "rid") const;
  nlohmann::json reference(const std::shared_ptr<ports::MenuNode>& node);  // [rid, id, kind]
  std::expected<void, std::string> check_shown_menus() const;
  void changed();

  ResourceTable& resources_;
  std::shared_ptr<ports::ImageDecoder> decoder_;
  std::string process_name_;
  ports::AboutInfo about_;
  std::string main_window_;
  ports::MenuHost* host_ = nullptr;
  ports::MenuIds ids_;
  std::shared_ptr<ports::MenuNode> app_menu_;
  std::map<std::string, std::shared_ptr<ports::MenuNode>, std::less<>> window_menus_;
  std::shared_ptr<ports::MenuNode> windows_menu_;      // the submenu registered as the windows menu
  std::shared_ptr<ports::MenuNode> help_menu_;         // the submenu registered as the help menu
  std::map<const ports::MenuNode*, ResourceId> rids_;  // ids already handed out, reused
};

}  // namespace plomira::shell
