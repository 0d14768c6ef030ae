#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/application.hpp"
#include "platform/gtk/desktop.hpp"
#include "platform/gtk/gtk_menu_bar.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/resource_table.hpp"

namespace plomira::platform::gtk {

// The application menu on this desktop: the menu module, which builds the default menu, and the
// menu bar that shows it in the main window once that window exists.
struct ApplicationMenu {
  std::unique_ptr<shell::MenuModule> module;  // for the bridge's registry
  std::unique_ptr<GtkMenuBar> bar;            // lives as long as the process
};

// Builds the default menu and plugs the menu bar into the desktop's window hooks. Quit runs the
// application's exit path. `activated` hears every chosen item, with its id.
ApplicationMenu install_application_menu(Desktop& desktop, const app::AppHandle& application,
                                         shell::ResourceTable& resources,
                                         std::shared_ptr<ImageDecoder> decoder,
                                         std::function<void(const std::string& item_id)> activated);

}  // namespace plomira::platform::gtk
