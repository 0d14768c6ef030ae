#include "backends/gtk/gtk_desktop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "backends/gtk/gdk_image_decoder.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/gtk_event_loop.hpp"
#include "backends/gtk/gtk_main_thread_runner.hpp"
#include "backends/gtk/gtk_menu_bar.hpp"
#include "backends/gtk/gtk_message_dialog_presenter.hpp"
#include "backends/gtk/main_thread.hpp"
#include "backends/gtk/main_window.hpp"
#include "backends/gtk/signal_connections.hpp"
#include "backends/gtk/web_context.hpp"
#include "base/c_callback_guard.hpp"
#include "shell/window/window_shell.hpp"

namespace plomira::platform::gtk {
namespace {

WebKitWebView* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(widget)));
  for (GList* child = children.get(); child && !found; child = child->next)
    found = find_web_view(GTK_WIDGET(child->data));
  return found;
}

// Waits for a page's first load to settle: finished after its document was committed, or failed.
// A load that fails on a certificate the test builds vouch for is loaded again, neither committed
// nor reported as failed, and is not the one awaited. Owns itself until it fires.
class FirstPageLoad {
 public:
  static void watch(WebKitWebView* view, std::function<void()> task,
                    std::chrono::milliseconds at_most) {
    auto* watch = new FirstPageLoad(view, std::move(task));
    watch->connect_signals();
    watch->timer_ = g_timeout_add(static_cast<guint>(at_most.count()), on_time_up, watch);
  }

 private:
  FirstPageLoad(WebKitWebView* view, std::function<void()> task)
      : view_(GObjectPtr<WebKitWebView>::retain(view)), task_(std::move(task)) {}

  void connect_signals() {
    signals_.connect<&FirstPageLoad::on_load_changed>(view_.get(), "load-changed", *this,
                                                      "the first page load");
    signals_.connect<&FirstPageLoad::on_load_failed>(view_.get(), "load-failed", *this,
                                                     "the first page load");
  }

  void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event) {
    if (event == WEBKIT_LOAD_COMMITTED) committed_ = true;
    if (event == WEBKIT_LOAD_FINISHED && (committed_ || failed_load_)) fire();
  }
  gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* /*address*/,
                          GError* /*error*/) {
    failed_load_ = true;  // "finished" follows
    return FALSE;
  }
  static gboolean on_time_up(gpointer data) {
    base::guard_c_callback("the first page load", [data] {
      auto* watch = static_cast<FirstPageLoad*>(data);
      watch->timer_ = 0;
      watch->fire();
    });
    return G_SOURCE_REMOVE;
  }

  void fire() {
    signals_.disconnect_all();
    if (timer_) g_source_remove(timer_);
    auto task = std::move(task_);
    delete this;
    task();
  }

  GObjectPtr<WebKitWebView> view_;
  std::function<void()> task_;
  SignalConnections signals_;
  guint timer_ = 0;
  bool committed_ = false, failed_load_ = false;
};

}  // namespace

GtkDesktop::GtkDesktop(Identity identity)
    : identity_(std::move(identity)),
      runner_(std::make_shared<GtkMainThreadRunner>()),
      loop_(std::make_shared<GtkEventLoop>(runner_)),
      dialogs_(std::make_shared<GtkMessageDialogPresenter>(loop_->windows(), hooks_)),
      decoder_(std::make_shared<GdkImageDecoder>()) {}

GtkDesktop::~GtkDesktop() = default;

std::expected<std::unique_ptr<GtkDesktop>, std::string> GtkDesktop::create(Identity identity) {
  g_set_prgname(identity.program_name.c_str());
  g_set_application_name(identity.application_name.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("cannot open the display"));
  // Both parts of the X11 window class read the same as the launcher's StartupWMClass (GTK would
  // capitalise the class), so docks group the window under the launcher's icon.
  gdk_set_program_class(identity.program_name.c_str());
  return std::unique_ptr<GtkDesktop>(new GtkDesktop(std::move(identity)));
}

std::shared_ptr<EventLoop> GtkDesktop::event_loop() const {
  assert_main_thread();
  return loop_;
}

std::shared_ptr<MainThreadRunner> GtkDesktop::main_thread_runner() const {
  assert_main_thread();
  return runner_;
}

std::shared_ptr<MessageDialogPresenter> GtkDesktop::dialog_presenter() const {
  assert_main_thread();
  return dialogs_;
}

std::shared_ptr<ImageDecoder> GtkDesktop::image_decoder() const {
  assert_main_thread();
  return decoder_;
}

std::string GtkDesktop::application_name() const {
  assert_main_thread();
  const char* name = g_get_application_name();
  return name ? name : "";
}

Theme GtkDesktop::theme() const { return current_theme(); }

WebViewHost& GtkDesktop::web_views() {
  assert_main_thread();
  return glue_;
}

void GtkDesktop::attach(shell::WindowShell& shell) {
  assert_main_thread();
  glue_.attach(shell, hooks_);
  // Quit is the exit request: the loop ends and the Exit step that follows honours a pending
  // restart. Every chosen item, after its own action, reaches the shell.
  menu_bar_ =
      std::make_unique<GtkMenuBar>(MenuBarActions{
                                       .quit =
                                           [loop = std::weak_ptr<GtkEventLoop>(loop_)] {
                                             if (auto alive = loop.lock())
                                               alive->post_exit_request(0);
                                           },
                                       .activated =
                                           [&shell](const std::shared_ptr<shell::MenuNode>& item) {
                                             shell.menu_item_chosen(*item);
                                           },
                                   },
                                   shell.about());
  shell.set_menu_host(menu_bar_.get());
  GtkMenuBar* bar = menu_bar_.get();
  hooks_.window_created = [bar, label = shell.window_label(),
                           before = std::move(hooks_.window_created)](GtkWindow* window,
                                                                      GtkBox* slot) {
    if (before) before(window, slot);
    bar->attach(window, slot, label);
  };
  hooks_.dialog_created = [bar](GtkWindow* dialog) { bar->attach_dialog(dialog); };
}

void GtkDesktop::recover_with(shell::PageRecovery& recovery) {
  assert_main_thread();
  glue_.recover_with(recovery, hooks_);
}

std::expected<void, std::string> GtkDesktop::create_window(const config::WindowConfig& record,
                                                           const std::string& address,
                                                           std::span<const std::uint8_t> icon) {
  assert_main_thread();
  if (!web_context_) {
    auto context = WebContext::create({identity_.identifier, identity_.extra_ca_pem}, hooks_);
    if (!context) return std::unexpected(context.error());
    web_context_ = std::move(*context);
    loop_->on_release([this] { web_context_.reset(); });
  }
  auto window =
      gtk::create_window({record, address, icon}, *web_context_, hooks_, loop_->windows());
  if (!window) return std::unexpected(window.error());
  if (!first_web_view_) first_web_view_ = find_web_view(GTK_WIDGET(*window));
  return {};
}

void GtkDesktop::after_first_page_load(std::function<void()> task,
                                       std::chrono::milliseconds at_most) {
  assert_main_thread();
  if (!first_web_view_) {
    task();
    return;
  }
  FirstPageLoad::watch(first_web_view_, std::move(task), at_most);
}

std::expected<void, std::string> GtkDesktop::run(
    std::function<std::expected<void, std::string>()> ready, int end_signals) {
  assert_main_thread();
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
        step.outcome = base::guard_c_callback(
            "the Ready step", [&step] { return step.ready(); },
            std::expected<void, std::string>(std::unexpected("the Ready step failed")));
        if (!step.outcome) step.loop->quit();
        return G_SOURCE_REMOVE;
      },
      &step, nullptr);
  loop_->run(end_signals);
  return step.outcome;
}

}  // namespace plomira::platform::gtk

namespace plomira::platform {

std::expected<std::unique_ptr<Desktop>, std::string> create_desktop(Desktop::Identity identity) {
  auto desktop = gtk::GtkDesktop::create(std::move(identity));
  if (!desktop) return std::unexpected(std::move(desktop.error()));
  return std::unique_ptr<Desktop>(std::move(*desktop));
}

}  // namespace plomira::platform
