#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/window_config.hpp"
#include "ports/event_loop.hpp"
#include "ports/image_decoder.hpp"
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

namespace plomira::platform {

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

  virtual std::shared_ptr<EventLoop> event_loop() const = 0;
  virtual std::shared_ptr<MainThreadRunner> main_thread_runner() const = 0;
  virtual std::shared_ptr<MessageDialogPresenter> dialog_presenter() const = 0;
  virtual std::shared_ptr<ImageDecoder> image_decoder() const = 0;
  // The name the system reports for this process; the application menu's labels carry it.
  virtual std::string application_name() const = 0;
  // The theme the desktop paints with now.
  virtual Theme theme() const = 0;
  // The web views and windows as the window shell drives and asks them.
  virtual WebViewHost& web_views() = 0;
  virtual const WindowQueries& windows() const = 0;
  // Loads into the main window's web view, and the event loop's timers.
  virtual PageLoader& page_loader() = 0;
  virtual Timers& timers() = 0;

  // From now on the window, its web view and the menu bar report to `shell`, and the menu bar
  // shows its menu; Quit asks the event loop to exit. Once, before the loop runs; `shell` outlives
  // the loop.
  virtual void attach(shell::WindowShell& shell) = 0;
  // From now on the main window's failed loads, its main document's responses and the system's
  // network changes go to `recovery`, which serves its page on the application's own scheme. Once,
  // before any window; `recovery` outlives the loop.
  virtual void recover_with(shell::PageRecovery& recovery) = 0;

  // Builds a window from its record and opens `address` in it (the Ready step).
  virtual std::expected<void, std::string> create_window(const config::WindowConfig& record,
                                                         const std::string& address,
                                                         std::span<const std::uint8_t> icon) = 0;

  // Runs `task` once on the main thread when the page of the first window has loaded or failed to,
  // or after `at_most`, whichever comes first; at once when there is no window. Work that need not
  // come before the page's first paint waits for it this way instead of competing with it.
  virtual void after_first_page_load(std::function<void()> task,
                                     std::chrono::milliseconds at_most) = 0;

  // Runs the loop; `ready` runs first thing inside it. When `ready` fails the loop stops at once
  // and its error comes back; otherwise returns when the loop has been asked to exit, or once
  // `end_signals` (a file descriptor: readable when the process was told to end) is readable,
  // also when it already was before the loop started.
  virtual std::expected<void, std::string> run(
      std::function<std::expected<void, std::string>()> ready, int end_signals) = 0;
};

// The desktop this program is built for; fails when it cannot start (no display). Defined by the
// one backend the build links.
std::expected<std::unique_ptr<Desktop>, std::string> create_desktop(Desktop::Identity identity);

}  // namespace plomira::platform
