#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gtk/gtk_window_queries.hpp"
#include "platform/gtk/window_hooks.hpp"
#include "platform/web_view_host.hpp"

namespace plomira::shell {
class WindowShell;
}

namespace plomira::platform::gtk {

// The main window and its web view as the core window shell sees them: their GTK signals become
// calls on the shell (commands on both transports, page loads, window events, file drags, the close
// request), and the shell's scripts run in the web view. Holds no rule of its own. Main thread
// only; lives as long as the event loop runs.
class WindowShellGlue final : public WebViewHost {
 public:
  WindowShellGlue() = default;
  ~WindowShellGlue() override;
  WindowShellGlue(const WindowShellGlue&) = delete;
  WindowShellGlue& operator=(const WindowShellGlue&) = delete;

  // From now on the window and web view report to `shell`. Sets the hooks this needs, keeping any
  // window_created or web_view_created hook already set (it runs first). Once, before any window.
  void attach(shell::WindowShell& shell, WindowHooks& hooks);

  const WindowQueries& windows() const { return queries_; }

  void evaluate_script(std::string_view webview_label, const std::string& script) override;
  std::string current_address(std::string_view webview_label) const override;

 private:
  void web_view_created(WebKitWebView* web_view);
  void window_created(GtkWindow* window);
  void serve(WebKitURISchemeRequest* request);
  // The label of the shell's web view when `web_view` is it; nothing for any other.
  std::optional<std::string> label_of(WebKitWebView* web_view) const;
  double scale_factor() const;

  friend struct ShellGlueSignals;  // the GTK signal handlers, in the source file

  shell::WindowShell* shell_ = nullptr;
  GtkWindowQueries queries_;
  std::unique_ptr<GtkWindowView> main_;
  WebKitWebView* new_web_view_ = nullptr;  // between its creation and its window's
};

}  // namespace plomira::platform::gtk
