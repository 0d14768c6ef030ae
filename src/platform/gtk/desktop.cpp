/*
 * Sets up GTK and owns what the program uses on it: a main-thread runner, the event loop built on
 * that runner, a dialog presenter tied to the loop's window store and the shared hooks, and a web
 * context made with the first window. create initialises the toolkit before any of these exist.
 * run then drives everything, with the caller's ready step as the loop's first event.
 */
#include "platform/gtk/desktop.hpp"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_event_loop.hpp"
#include "platform/gtk/gtk_main_thread_runner.hpp"
#include "platform/gtk/gtk_message_dialog_presenter.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/web_context.hpp"

namespace plomira::platform::gtk {

// Members are built in declaration order, so loop_ exists before dialogs_ asks it for the window
// store, and hooks_ exists before dialogs_ keeps it.
Desktop::Desktop(Identity identity)
    : identity_(std::move(identity)),
      runner_(std::make_shared<GtkMainThreadRunner>()),
      loop_(std::make_shared<GtkEventLoop>(runner_)),
      dialogs_(std::make_shared<GtkMessageDialogPresenter>(loop_->windows(), hooks_)) {}

Desktop::~Desktop() = default;

std::expected<std::unique_ptr<Desktop>, std::string> Desktop::create(Identity identity) {
  // Named before gtk_init_check, which takes the program name as the default window class.
  g_set_prgname(identity.program_name.c_str());
  g_set_application_name(identity.application_name.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("cannot open the display"));
  // Both parts of the X11 window class read the same as the launcher's StartupWMClass (GTK would
  // capitalise the class), so docks group the window under the launcher's icon.
  gdk_set_program_class(identity.program_name.c_str());
  // Uses new rather than make_unique, because the constructor is private.
  return std::unique_ptr<Desktop>(new Desktop(std::move(identity)));
}

std::shared_ptr<EventLoop> Desktop::event_loop() const { return loop_; }
std::shared_ptr<MainThreadRunner> Desktop::main_thread_runner() const { return runner_; }
std::shared_ptr<MessageDialogPresenter> Desktop::dialog_presenter() const { return dialogs_; }

std::expected<void, std::string> Desktop::create_window(const config::WindowConfig& record,
                                                        const std::string& address,
                                                        std::span<const std::uint8_t> icon) {
  // Made on the first call and shared by every later window; a failed attempt leaves it empty, so
  // the next call tries again.
  if (!web_context_) {
    auto context = WebContext::create({identity_.identifier, identity_.extra_ca_pem}, hooks_);
    if (!context) return std::unexpected(context.error());
    web_context_ = std::move(*context);
    // Dropped in the loop's release step, which runs after the windows are destroyed; the Desktop
    // must therefore outlive that step.
    loop_->on_release([this] { web_context_.reset(); });
  }
  auto window =
      gtk::create_window({record, address, icon}, *web_context_, hooks_, loop_->windows());
  if (!window) return std::unexpected(window.error());
  return {};
}

std::expected<void, std::string> Desktop::run(
    std::function<std::expected<void, std::string>()> ready) {
  // Lives on this stack frame for the whole loop; outcome starts out holding success, which is
  // what comes back unless ready reports a failure.
  struct ReadyStep {
    std::function<std::expected<void, std::string>()> ready;
    GtkEventLoop* loop;
    std::expected<void, std::string> outcome;
  } step{std::move(ready), loop_.get(), {}};
  // The first event of the loop: nothing else is dispatched before it.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto& step = *static_cast<ReadyStep*>(data);
        step.outcome = step.ready();
        if (!step.outcome) step.loop->quit();
        return G_SOURCE_REMOVE;
      },
      &step, nullptr);
  loop_->run();
  return step.outcome;
}

}  // namespace plomira::platform::gtk
