#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "backends/gtk/glib_timers.hpp"
#include "backends/gtk/window_hooks.hpp"
#include "backends/gtk/window_shell_glue.hpp"
#include "ports/desktop.hpp"

namespace plomira::platform::gtk {

class GtkEventLoop;
class GtkMainThreadRunner;
class GtkMenuBar;
class GtkMessageDialogPresenter;
class WebContext;

// The GTK desktop: toolkit, event loop, window store, dialogs, the web engine's context, the glue
// that feeds the window shell and the menu bar that shows its menu. Main thread only, except what
// the runner and the event loop offer to others.
class GtkDesktop final : public Desktop {
 public:
  // Initialises the toolkit; fails when there is no display. The calling thread is the main thread
  // from then on.
  static std::expected<std::unique_ptr<GtkDesktop>, std::string> create(Identity identity);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

  std::shared_ptr<EventLoop> event_loop() const override;
  std::shared_ptr<MainThreadRunner> main_thread_runner() const override;
  std::shared_ptr<MessageDialogPresenter> dialog_presenter() const override;
  std::shared_ptr<ImageDecoder> image_decoder() const override;
  std::string application_name() const override;
  Theme theme() const override;
  WebViewHost& web_views() override;
  const WindowQueries& windows() const override { return glue_.windows(); }
  PageLoader& page_loader() override { return glue_; }
  Timers& timers() override { return timers_; }

  void attach(shell::WindowShell& shell) override;
  void recover_with(shell::PageRecovery& recovery) override;

  std::expected<void, std::string> create_window(const config::WindowConfig& record,
                                                 const std::string& address,
                                                 std::span<const std::uint8_t> icon) override;
  void after_first_page_load(std::function<void()> task,
                             std::chrono::milliseconds at_most) override;
  std::expected<void, std::string> run(std::function<std::expected<void, std::string>()> ready,
                                       int end_signals) override;

 private:
  explicit GtkDesktop(Identity identity);
  Identity identity_;
  WindowHooks hooks_;  // where the glue, the menu bar and the dialogs plug into the window
  std::shared_ptr<GtkMainThreadRunner> runner_;
  std::shared_ptr<GtkEventLoop> loop_;
  std::shared_ptr<GtkMessageDialogPresenter> dialogs_;
  std::shared_ptr<ImageDecoder> decoder_;
  std::shared_ptr<WebContext> web_context_;
  GlibTimers timers_;
  WindowShellGlue glue_;
  std::unique_ptr<GtkMenuBar> menu_bar_;
  WebKitWebView* first_web_view_ = nullptr;
};

}  // namespace plomira::platform::gtk
