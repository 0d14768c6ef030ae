#pragma once
#include <functional>
#include <string>
#include <vector>

// Forward declarations keep GTK out of the files that only wire hooks.
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkBox GtkBox;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace plomira::backends::gtk {

// File drags over the web view, taken by the shell when the window record enables it. Positions
// are logical pixels from the web view's top-left corner; paths are local file paths.
struct FileDragHooks {
  std::function<void(const std::vector<std::string>& paths, double x, double y)> enter;
  std::function<void(double x, double y)> over;
  std::function<void(const std::vector<std::string>& paths, double x, double y)> drop;
  std::function<void()> leave;
};

// Where the other parts of the shell plug into the main window. Every hook is optional and runs on
// the main thread.
struct WindowHooks {
  // The window exists, not yet shown; `menu_slot` is the vertical box above the web view.
  std::function<void(GtkWindow* window, GtkBox* menu_slot)> window_created;
  // The web view exists and has loaded nothing yet: the moment for user scripts and script
  // message handlers.
  std::function<void(WebKitWebView* web_view)> web_view_created;
  // Serves requests to the command scheme. Unset: every request gets a 404.
  std::function<void(WebKitURISchemeRequest* request)> command_scheme;
  // Serves requests to the application's own scheme. Unset: every request gets a 404.
  std::function<void(WebKitURISchemeRequest* request)> asset_scheme;
  FileDragHooks file_drag;
  // A message dialog exists, modal over the main window like a sheet: the application menu's
  // shortcuts stay usable from it (Quit above all).
  std::function<void(GtkWindow* dialog)> dialog_created;
  // True while the page listens for the window's close request: the close button then leaves the
  // window open. Unset: the window closes at once.
  std::function<bool()> page_listens_for_close;
};

}  // namespace plomira::backends::gtk
