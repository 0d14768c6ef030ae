/*
 * Builds the GTK back end. create() starts the toolkit before any member exists, then the
 * constructor makes the runner, the loop (which claims the main thread) and the presenter that
 * depends on it. attach_impl wires the shell's menu bar and item actions into the window hooks
 * that every later window runs. create_window_impl makes the web context on first use and hands it
 * to each window. run_impl runs the loop with the caller's Ready step as its first event and
 * returns that step's outcome.
 */
#include "backends/gtk/gtk_desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backends/gtk/gdk_image_decoder.hpp"
#include "backends/gtk/gtk_event_loop.hpp"
#include "backends/gtk/gtk_main_thread_runner.hpp"
#include "backends/gtk/gtk_menu_bar.hpp"
#include "backends/gtk/gtk_menu_item_actions.hpp"
#include "backends/gtk/gtk_message_dialog_presenter.hpp"
#include "backends/gtk/main_window.hpp"
#include "backends/gtk/web_context.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/window/window_shell.hpp"

namespace plomira::backends::gtk {
// The initialisers run in header declaration order. identity_ and hooks_ come first and loop_
// before dialogs_, so the presenter gets a live window store and hooks.
GtkDesktop::GtkDesktop(Identity identity)
    : identity_(std::move(identity)),
      runner_(std::make_shared<GtkMainThreadRunner>()),
      loop_(std::make_shared<GtkEventLoop>(runner_)),
      dialogs_(std::make_shared<GtkMessageDialogPresenter>(loop_->windows(), hooks_)),
      decoder_(std::make_shared<GdkImageDecoder>()) {}

GtkDesktop::~GtkDesktop() = default;

std::expected<std::unique_ptr<GtkDesktop>, std::string> GtkDesktop::create(Identity identity) {
  // application_name_impl reads back the name set here.
  g_set_prgname(identity.program_name.c_str());
  g_set_application_name(identity.application_name.c_str());
  // No command-line arguments are passed to GTK. A false result means no display, and no desktop
  // is constructed.
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("cannot open the display"));
  // Both parts of the X11 window class read the same as the launcher's StartupWMClass (GTK would
  // capitalise the class), so docks group the window under the launcher's icon.
  gdk_set_program_class(identity.program_name.c_str());
  // The constructor is private, so make_unique cannot reach it; plain new is used instead.
  return std::unique_ptr<GtkDesktop>(new GtkDesktop(std::move(identity)));
}

std::shared_ptr<ports::EventLoop> GtkDesktop::loop_impl() const { return loop_; }

std::shared_ptr<ports::MainThreadRunner> GtkDesktop::main_thread_runner_impl() const {
  return runner_;
}

std::shared_ptr<ports::MessageDialogPresenter> GtkDesktop::dialog_presenter_impl() const {
  return dialogs_;
}

std::shared_ptr<ports::ImageDecoder> GtkDesktop::image_decoder_impl() const { return decoder_; }

std::string GtkDesktop::application_name_impl() const {
  const char* name = g_get_application_name();
  // GLib returns null when no application name was set; that becomes an empty string.
  return name ? name : "";
}

ports::Theme GtkDesktop::theme_impl() const { return current_theme(); }

// The glue attaches first, so its window_created hook exists before it is wrapped below. The
// lambdas capture the shell by reference, so it must outlive the menu bar.
void GtkDesktop::attach_impl(shell::WindowShell& shell) {
  glue_.attach(shell, hooks_);
  loop_->windows().report_to(shell.open_windows());
  // The bar reports choices and keys to the shell, which decides what they do; the predefined
  // items it carries out come back here.
  menu_bar_ = std::make_unique<GtkMenuBar>(MenuBarReports{
      .chosen =
          [&shell](const std::shared_ptr<ports::MenuNode>& item) { shell.choose_menu_item(item); },
      .shortcut = [&shell](const shell::KeyChord& chord) { return shell.menu_shortcut(chord); },
  });
  menu_actions_ = std::make_unique<GtkMenuItemActions>();
  shell.set_menu_host(menu_bar_.get());
  shell.set_menu_actions(menu_actions_.get());
  GtkMenuBar* bar = menu_bar_.get();
  GtkMenuItemActions* actions = menu_actions_.get();
  // Chains onto the earlier hook. For each new window the glue's setup runs first, then the bar
  // fills its slot, then the actions bind to the window. The bar and actions pointers stay valid
  // because this desktop owns both. The window label is captured once, at attach time.
  hooks_.window_created = [bar, actions, label = shell.window_label(),
                           before = std::move(hooks_.window_created)](GtkWindow* window,
                                                                      GtkBox* slot) {
    if (before) before(window, slot);
    bar->attach(window, slot, label);
    actions->attach(window);
  };
  // This hook replaces any earlier dialog_created hook instead of chaining onto it.
  hooks_.dialog_created = [bar](GtkWindow* dialog) { bar->attach_dialog(dialog); };
}

void GtkDesktop::recover_with_impl(shell::PageRecovery& recovery) {
  glue_.recover_with(recovery, hooks_);
}

std::expected<void, std::string> GtkDesktop::create_window_impl(
    const config::WindowConfig& record, const std::string& address,
    std::span<const std::uint8_t> icon) {
  // One web context is shared by every window. On failure it stays empty, so the next window tries
  // again.
  if (!web_context_) {
    auto context = WebContext::create({identity_.identifier, identity_.extra_ca_pem}, hooks_);
    if (!context) return std::unexpected(context.error());
    web_context_ = std::move(*context);
    // Runs in release_native_resources, which destroys the windows before it runs the releases.
    // The context therefore outlives every web view that uses it.
    loop_->on_release([this] { web_context_.reset(); });
  }
  auto window = backends::gtk::create_window({record, address, icon}, *web_context_, hooks_,
                                             loop_->windows());
  if (!window) return std::unexpected(window.error());
  return {};
}

std::expected<void, std::string> GtkDesktop::run_impl(
    std::function<std::expected<void, std::string>()> ready) {
  // The step lives on this stack frame. The idle callback reaches it through a raw pointer while
  // loop_->run() below is still blocking.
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
        // The guard's third argument is the outcome used when the step cannot yield its own
        // result, so a failure still reads as an error.
        step.outcome = base::guard_c_callback(
            "the Ready step", [&step] { return step.ready(); },
            std::expected<void, std::string>(std::unexpected("the Ready step failed")));
        // A failed Ready ends the loop at once, and run_impl returns that error. On success the
        // loop keeps running until an exit request.
        if (!step.outcome) step.loop->quit();
        return G_SOURCE_REMOVE;
      },
      &step, nullptr);
  loop_->run();
  // outcome starts as success and is replaced only by the Ready step.
  return step.outcome;
}

}  // namespace plomira::backends::gtk

namespace plomira::ports {

std::expected<std::unique_ptr<ports::Desktop>, std::string> create_desktop(
    ports::Desktop::Identity identity) {
  auto desktop = backends::gtk::GtkDesktop::create(std::move(identity));
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  // Converts the concrete desktop to the port interface; the GTK error text passes through
  // unchanged.
  return std::unique_ptr<ports::Desktop>(std::move(*desktop));
}

}  // namespace plomira::ports
