#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "config/window_config.hpp"
#include "platform/event_loop.hpp"
#include "platform/gtk/window_hooks.hpp"
#include "platform/main_thread_runner.hpp"
#include "platform/message_dialog.hpp"

namespace plomira::platform::gtk {

class GtkEventLoop;
class GtkMainThreadRunner;
class GtkMessageDialogPresenter;
class WebContext;

// The GTK desktop the program runs on: toolkit, event loop, window store, dialogs and the web
// engine's context. Main thread only, except what the runner and the event loop offer to others.
class Desktop {
 public:
  struct Identity {
    std::string application_name;  // what the system reports ("Plomira")
    std::string program_name;      // window class and Wayland app id, as the launcher names it
    std::string identifier;        // names the website-data folders
    std::string extra_ca_pem;      // empty in production
  };
  // Initialises the toolkit; fails when there is no display.
  static std::expected<std::unique_ptr<Desktop>, std::string> create(Identity identity);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  std::shared_ptr<EventLoop> event_loop() const;
  std::shared_ptr<MainThreadRunner> main_thread_runner() const;
  std::shared_ptr<MessageDialogPresenter> dialog_presenter() const;
  // Where the menu, the bridge and the window events plug in; set them before the loop runs.
  WindowHooks& hooks() { return hooks_; }

  // Builds a window from its record and opens `address` in it (the Ready step).
  std::expected<void, std::string> create_window(const config::WindowConfig& record,
                                                 const std::string& address,
                                                 std::span<const std::uint8_t> icon);

  // Runs `task` once on the main thread when the page of the first window has loaded or failed to,
  // or after `at_most`, whichever comes first; at once when there is no window. Work that need not
  // come before the page's first paint waits for it this way instead of competing with it.
  void after_first_page_load(std::function<void()> task, std::chrono::milliseconds at_most);

  // Runs the loop; `ready` runs first thing inside it. When `ready` fails the loop stops at once
  // and its error comes back; otherwise returns when the loop has been asked to exit.
  std::expected<void, std::string> run(std::function<std::expected<void, std::string>()> ready);

 private:
  explicit Desktop(Identity identity);
  Identity identity_;
  WindowHooks hooks_;
  std::shared_ptr<GtkMainThreadRunner> runner_;
  std::shared_ptr<GtkEventLoop> loop_;
  std::shared_ptr<GtkMessageDialogPresenter> dialogs_;
  std::shared_ptr<WebContext> web_context_;
  WebKitWebView* first_web_view_ = nullptr;
};

}  // namespace plomira::platform::gtk
