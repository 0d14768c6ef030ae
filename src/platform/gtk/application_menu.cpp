/*
 * Builds the application menu and wires it into the GTK desktop. It fills the About info from the
 * package, then creates the menu module and the GTK menu bar it renders into. Quit posts an exit
 * request to the application's event loop, and chosen items are forwarded to `activated` by id.
 * The bar is then added to the desktop's window and dialog hooks, so each window created
 * afterwards gets the bar.
 */
#include "platform/gtk/application_menu.hpp"

#include <glib.h>

namespace plomira::platform::gtk {

ApplicationMenu install_application_menu(
    Desktop& desktop, const app::AppHandle& application, shell::ResourceTable& resources,
    std::shared_ptr<ImageDecoder> decoder,
    std::function<void(const std::string& item_id)> activated) {
  const config::PackageInfo& package = application->package();
  shell::AboutInfo about;
  about.name = package.name;
  about.version = package.version.to_string();
  const auto icon = application->context().default_window_icon;
  // The icon is only used when its byte count is exactly 32 * 32 * 4 = 4096, one RGBA pixel per 4
  // bytes; any other size leaves the About entry without a logo.
  if (icon.size() == 32 * 32 * 4)
    about.icon =
        std::make_shared<const shell::Image>(shell::Image{32, 32, {icon.begin(), icon.end()}});

  // With no configured windows, the bar still has a label to match against: "main".
  const std::string main_window =
      application->config().windows.empty() ? "main" : application->config().windows.front().label;
  // The labels take the name the system reports for this process.
  const char* process_name = g_get_application_name();

  ApplicationMenu menu;
  menu.module = std::make_unique<shell::MenuModule>(shell::MenuModule::Setup{
      .resources = resources,
      .decoder = std::move(decoder),
      .process_name = process_name ? process_name : "",
      .about = about,
      .main_window = main_window,
  });
  // The exit request ends the loop; the Exit step that follows honours a pending restart.
  std::weak_ptr<app::Application> weak = application;
  // The quit closure holds only a weak pointer, so the bar does not keep the application alive;
  // once the application is gone, Quit does nothing.
  menu.bar = std::make_unique<GtkMenuBar>(
      MenuBarActions{
          .quit =
              [weak] {
                if (auto app = weak.lock()) app->event_loop().post_exit_request(0);
              },
          .activated =
              [activated = std::move(activated)](const std::shared_ptr<shell::MenuNode>& item) {
                if (activated) activated(item->id);
              },
      },
      std::move(about));
  // The module draws into the bar, so the bar must exist before this call.
  menu.module->set_host(menu.bar.get());

  GtkMenuBar* bar = menu.bar.get();
  // Any window_created hook already set is kept and runs first; the bar then attaches to the
  // window's slot, with the main window's label passed on to it.
  desktop.hooks().window_created = [bar, main_window,
                                    before = std::move(desktop.hooks().window_created)](
                                       GtkWindow* window, GtkBox* slot) {
    if (before) before(window, slot);
    bar->attach(window, slot, main_window);
  };
  desktop.hooks().dialog_created = [bar](GtkWindow* dialog) { bar->attach_dialog(dialog); };
  return menu;
}

}  // namespace plomira::platform::gtk
