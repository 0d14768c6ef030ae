#pragma once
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

namespace plomira::backends::gtk {

class GtkEventLoop;
class GtkMainThreadRunner;
class GtkMenuBar;
class GtkMenuItemActions;
class GtkMessageDialogPresenter;
class WebContext;

// The GTK desktop: toolkit, event loop, window store, dialogs, the web engine's context, the glue
// that feeds the window shell and the menu bar that shows its menu. Main thread only, except what
// the runner and the event loop offer to others.
class GtkDesktop final : public ports::Desktop {
 public:
  // Initialises the toolkit; fails when there is no display. The calling thread is the main thread
  // from then on.
  static std::expected<std::unique_ptr<GtkDesktop>, std::string> create(Identity identity);
  ~GtkDesktop() override;
  GtkDesktop(const GtkDesktop&) = delete;
  GtkDesktop& operator=(const GtkDesktop&) = delete;

 protected:
  std::shared_ptr<ports::EventLoop> loop_impl() const override;
  std::shared_ptr<ports::MainThreadRunner> main_thread_runner_impl() const override;
  std::shared_ptr<ports::MessageDialogPresenter> dialog_presenter_impl() const override;
  std::shared_ptr<ports::ImageDecoder> image_decoder_impl() const override;
  std::string application_name_impl() const override;
  ports::Theme theme_impl() const override;
  ports::WebViewHost& web_views_impl() override { return glue_; }
  const ports::WindowQueries& windows_impl() const override { return glue_.windows(); }
  ports::PageLoader& page_loader_impl() override { return glue_; }
  ports::Timers& timers_impl() override { return timers_; }

  void attach_impl(shell::WindowShell& shell) override;
  void recover_with_impl(shell::PageRecovery& recovery) override;

  std::expected<void, std::string> create_window_impl(const config::WindowConfig& record,
                                                      const std::string& address,
                                                      std::span<const std::uint8_t> icon) override;
  std::expected<void, std::string> run_impl(
      std::function<std::expected<void, std::string>()> ready) override;

 private:
  explicit GtkDesktop(Identity identity);
  Identity identity_;
  WindowHooks hooks_;  // where the glue, the menu bar and the dialogs plug into the window
  std::shared_ptr<GtkMainThreadRunner> runner_;
  std::shared_ptr<GtkEventLoop> loop_;
  std::shared_ptr<GtkMessageDialogPresenter> dialogs_;
  std::shared_ptr<ports::ImageDecoder> decoder_;
  std::shared_ptr<WebContext> web_context_;
  GlibTimers timers_;
  WindowShellGlue glue_;
  std::unique_ptr<GtkMenuBar> menu_bar_;
  std::unique_ptr<GtkMenuItemActions> menu_actions_;
};

}  // namespace plomira::backends::gtk
