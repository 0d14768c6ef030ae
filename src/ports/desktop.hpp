#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <utility>

#include "config/window_config.hpp"
#include "ports/event_loop.hpp"
#include "ports/image_decoder.hpp"
#include "ports/main_thread_only.hpp"
#include "ports/main_thread_runner.hpp"
#include "ports/message_dialog.hpp"
#include "ports/page_loader.hpp"
#include "ports/timers.hpp"
#include "ports/web_view_host.hpp"
#include "ports/window_queries.hpp"

namespace plomira::shell {
class PageRecovery;  // what the main window does when its page cannot be reached
class WindowShell;   // the core shell a desktop reports to; it includes these interfaces
}  // namespace plomira::shell

namespace plomira::ports {

// The desktop the program runs on: its event loop, windows, web views, menus and dialogs. The
// composition root gets one from `create_desktop` and never learns which toolkit it is. Main thread
// only, except what the runner and the event loop offer to other threads.
class Desktop {
 public:
  struct Identity {
    std::string application_name;  // what the system reports ("Plomira")
    std::string program_name;      // window class and app id, as the launcher names it
    std::string identifier;        // names the website-data folders
    std::string extra_ca_pem;      // trusted besides the system store; empty in production
  };

  virtual ~Desktop() = default;

  std::shared_ptr<EventLoop> event_loop() const {
    on_main_thread();
    return loop_impl();
  }
  std::shared_ptr<MainThreadRunner> main_thread_runner() const {
    on_main_thread();
    return main_thread_runner_impl();
  }
  std::shared_ptr<MessageDialogPresenter> dialog_presenter() const {
    on_main_thread();
    return dialog_presenter_impl();
  }
  std::shared_ptr<ImageDecoder> image_decoder() const {
    on_main_thread();
    return image_decoder_impl();
  }
  // The name the system reports for this process; the application menu's labels carry it.
  std::string application_name() const {
    on_main_thread();
    return application_name_impl();
  }
  // The theme the desktop paints with now.
  Theme theme() const {
    on_main_thread();
    return theme_impl();
  }
  // The web views and windows as the window shell drives and asks them.
  WebViewHost& web_views() {
    on_main_thread();
    return web_views_impl();
  }
  const WindowQueries& windows() const {
    on_main_thread();
    return windows_impl();
  }
  // Loads into the main window's web view, and the event loop's timers.
  PageLoader& page_loader() {
    on_main_thread();
    return page_loader_impl();
  }
  Timers& timers() {
    on_main_thread();
    return timers_impl();
  }

  // From now on the window, its web view and the menu bar report to `shell`, and the menu bar
  // shows its menu; the shell decides what a chosen item or a key does. Once, before the loop
  // runs; `shell` outlives the loop.
  void attach(shell::WindowShell& shell) {
    on_main_thread();
    attach_impl(shell);
  }
  // From now on the main window's failed loads, its main document's responses and the system's
  // network changes go to `recovery`, which serves its page on the application's own scheme. Once,
  // before any window; `recovery` outlives the loop.
  void recover_with(shell::PageRecovery& recovery) {
    on_main_thread();
    recover_with_impl(recovery);
  }

  // Builds a window from its record and opens `address` in it (the Ready step).
  std::expected<void, std::string> create_window(const config::WindowConfig& record,
                                                 const std::string& address,
                                                 std::span<const std::uint8_t> icon) {
    on_main_thread();
    return create_window_impl(record, address, icon);
  }

  // Runs the loop; `ready` runs first thing inside it. When `ready` fails the loop stops at once
  // and its error comes back; otherwise returns when the loop has been asked to exit.
  std::expected<void, std::string> run(std::function<std::expected<void, std::string>()> ready) {
    on_main_thread();
    return run_impl(std::move(ready));
  }

 protected:
  // What the backend does for each entry above, always on the main thread.
  virtual std::shared_ptr<EventLoop> loop_impl() const = 0;
  virtual std::shared_ptr<MainThreadRunner> main_thread_runner_impl() const = 0;
  virtual std::shared_ptr<MessageDialogPresenter> dialog_presenter_impl() const = 0;
  virtual std::shared_ptr<ImageDecoder> image_decoder_impl() const = 0;
  virtual std::string application_name_impl() const = 0;
  virtual Theme theme_impl() const = 0;
  virtual WebViewHost& web_views_impl() = 0;
  virtual const WindowQueries& windows_impl() const = 0;
  virtual PageLoader& page_loader_impl() = 0;
  virtual Timers& timers_impl() = 0;
  virtual void attach_impl(shell::WindowShell& shell) = 0;
  virtual void recover_with_impl(shell::PageRecovery& recovery) = 0;
  virtual std::expected<void, std::string> create_window_impl(
      const config::WindowConfig& record, const std::string& address,
      std::span<const std::uint8_t> icon) = 0;
  virtual std::expected<void, std::string> run_impl(
      std::function<std::expected<void, std::string>()> ready) = 0;

 private:
  // The desktop is made on the main thread, and every entry is for that thread only.
  void on_main_thread(std::source_location entry = std::source_location::current()) const {
    require_main_thread(loop_impl()->is_main_thread(), entry);
  }
};

// The desktop this program is built for; fails when it cannot start (no display). Defined by the
// one backend the build links.
std::expected<std::unique_ptr<Desktop>, std::string> create_desktop(Desktop::Identity identity);

}  // namespace plomira::ports
