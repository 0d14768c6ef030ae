#include "lib.hpp"

#include <pthread.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/end_signal_watch.hpp"
#include "app/end_signals.hpp"
#include "app/environment.hpp"
#include "app/fatal.hpp"
#include "app/offer_update.hpp"
#include "app/window_address.hpp"
#include "base/log.hpp"
#include "config/build_settings.hpp"
#include "ports/desktop.hpp"
#include "ports/privileged_runner.hpp"
#include "shell/bridge/bridge_key.hpp"
#include "shell/window/page_recovery.hpp"
#include "shell/window/window_shell.hpp"
#include "update/bundle_kind.hpp"
#include "update/download_and_install.hpp"
#include "update/executable_path.hpp"
#include "update/relaunch.hpp"
#include "update/update_feed.hpp"
#include "update/updater_settings.hpp"

namespace plomira {
namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Where the update check's diagnostic records say they come from.
constexpr std::string_view kLogTarget = base::log::kProgramTarget;
constexpr std::string_view kLogFile = base::log::kProgramFile;

// The update check's settings: the "updater" section of the built-in configuration.
update::UpdateResult<update::UpdaterSettings> updater_settings(const config::AppContext& context) {
  const nlohmann::ordered_json* section = context.config.plugins.find("updater");
  if (!section) {
    return update::update_error(update::UpdateError::Kind::config,
                                "Updater does not have any endpoints set.");
  }
  auto settings = update::read_updater_settings(nlohmann::json(*section));
  // Test and demo builds trust their own CA besides the system store; production adds nothing.
  if (const auto build_ca = config::build_settings().extra_ca_pem; settings && !build_ca.empty()) {
    std::string& trust = settings->transport.extra_trust_pem;
    if (!trust.empty()) trust += '\n';
    trust += build_ca;
  }
  return settings;
}

// Builds the application context on a named thread with an 8 MiB stack and waits for it: the
// construction is large and stays off the main thread's stack.
config::AppContext create_context_on_its_own_thread() {
  struct Work {
    std::optional<config::AppContext> context;
  } work;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "plomira-context");
        auto& work = *static_cast<Work*>(data);
        auto context = config::create_app_context();
        if (context) {
          work.context = std::move(*context);
        } else {
          std::fprintf(stderr, "failed to create the application context: %s\n",
                       context.error().c_str());
        }
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attributes);
  if (created != 0)
    app::fail_fatally(std::string("unable to create thread with 8MiB stack: ") +
                      std::strerror(created));
  pthread_join(thread, nullptr);
  if (!work.context)
    app::fail_fatally("The generated application context failed during its creation");
  return std::move(*work.context);
}

// What the About item shows: the package's name and version, and the default window icon as its
// logo when it is the 32x32 RGBA image it should be.
ports::AboutInfo about_info(const config::AppContext& context) {
  ports::AboutInfo about{.name = context.package.name,
                         .version = context.package.version.to_string(),
                         .copyright = std::nullopt,
                         .icon = nullptr};
  const auto& icon = context.default_window_icon;
  if (icon.size() == 32 * 32 * 4)
    about.icon =
        std::make_shared<const ports::Image>(ports::Image{32, 32, {icon.begin(), icon.end()}});
  return about;
}

[[noreturn]] void fail_running(const std::string& details) {
  app::fail_fatally("An error occurred while running the application: " + details);
}

// The Ready step: the configured windows, then the update-check thread, detached, holding its own
// handle to the application.
std::expected<void, std::string> ready(const app::AppHandle& application, ports::Desktop& desktop) {
  const config::Config& config = application->config();
  for (const config::WindowConfig& record : config.windows) {
    if (!record.create) continue;
    const std::string address = app::window_address(record.url, config.build);
    if (auto window =
            desktop.create_window(record, address, application->context().default_window_icon);
        !window) {
      return window;
    }
  }
  // The update check starts now, on its own thread; nothing waits for it.
  try {
    std::thread(check_for_updates, application).detach();
  } catch (const std::system_error& error) {
    app::fail_fatally(std::string("failed to spawn thread: ") + error.what());
  }
  return {};
}

}  // namespace

void run() {
  std::signal(SIGPIPE, SIG_IGN);
  // First of all: a signal to end from now on ends the program as Quit does, never halfway.
  const auto end_signals = app::catch_end_signals();
  if (!end_signals) app::fail_fatally(end_signals.error());

  // The bridge key of this run, before any page can load.
  if (auto key = shell::draw_bridge_key(); !key) app::fail_fatally(key.error());

  config::AppContext context = create_context_on_its_own_thread();

  // The desktop: toolkit, event loop, main-thread runner, dialogs and image decoding.
  auto desktop = ports::create_desktop({
      .application_name = context.package.name,
      .program_name = context.config.identity.identifier,
      .identifier = context.config.identity.identifier,
      .extra_ca_pem = std::string(config::build_settings().extra_ca_pem),
  });
  if (!desktop) fail_running(desktop.error());
  // The "updater" section is read once now, so an unusable one stops start-up instead of failing
  // every check; the update check reads it again when it runs.
  if (auto updater = updater_settings(context); !updater) fail_running(updater.error().text);

  // The window shell: the command bridge with every module, the page's events and the application
  // menu, fed by the desktop once attached.
  const std::shared_ptr<const config::PermissionAuthority> permissions = context.permissions;
  const config::WindowConfig& main_window = context.config.windows.front();
  const auto& executable = update::starting_executable_path();
  // The page learns how this copy was installed: "app", or "deb" for the Debian package's.
  std::string bundle_type(update::kBundleKindWord);
  if (executable) {
    if (const auto bundle = update::bundle_path_from_executable(*executable))
      bundle_type = update::bundle_kind_word(*bundle);
  }
  shell::WindowShell window_shell(
      {
          .bridge_key = shell::bridge_key(),
          .authority = *permissions,
          .frontend_location = context.config.build.frontend_dist.href(),
          .window_label = main_window.label,
          .app = {.name = context.package.name,
                  .version = context.package.version.to_string(),
                  .identifier = context.config.identity.identifier,
                  .bundle_type = bundle_type},
          // The menu's labels take the name the system reports for this process.
          .process_name = (*desktop)->application_name(),
          .about = about_info(context),
          .identifier = context.config.identity.identifier,
          .executable_dir = executable ? executable->parent_path().string() : std::string(),
          .zoom_hotkeys = main_window.zoom_hotkeys_enabled,
          .freeze_prototype = context.config.security.freeze_prototype,
      },
      {
          .web_views = (*desktop)->web_views(),
          .windows = (*desktop)->windows(),
          .image_decoder = (*desktop)->image_decoder(),
          .theme = (*desktop)->theme(),
          .loop = (*desktop)->event_loop(),
      });
  (*desktop)->attach(window_shell);
  // A page that cannot be reached: the program's own page instead, and back by itself.
  shell::PageRecovery page_recovery(
      {.planner_address = context.config.build.frontend_dist.href()},
      {.pages = (*desktop)->page_loader(), .timers = (*desktop)->timers()});
  (*desktop)->recover_with(page_recovery);

  auto application = std::make_shared<app::Application>(app::Application::Parts{
      .context = std::move(context),
      .environment = app::snapshot_environment(),
      .loop = (*desktop)->event_loop(),
      .runner = (*desktop)->main_thread_runner(),
      .dialog_presenter = (*desktop)->dialog_presenter(),
  });
  application->set_privileged_runner(ports::create_privileged_runner());
  application->set_relaunch_hook([](const app::EnvironmentSnapshot& environment) {
    update::relaunch(update::starting_executable_path(), environment.args);
  });

  std::expected<void, std::string> ended;
  {
    // A signal to end, also one that came before, ends the loop as Quit does.
    auto end_watch = app::EndSignalWatch::start(*end_signals, (*desktop)->event_loop());
    if (!end_watch) fail_running(end_watch.error());
    ended = (*desktop)->run([&] { return ready(application, **desktop); });
  }
  if (!ended) app::fail_fatally("Failed to setup app: " + ended.error());
  application->mark_loop_ended();
  application->exit_step();
}

void check_for_updates(app::AppHandle application) {
  using update::AvailableRelease;
  using update::UpdateError;
  using update::UpdateResult;
  const app::OfferUpdateSteps steps{
      .check = [&]() -> UpdateResult<std::optional<AvailableRelease>> {
        auto settings = updater_settings(application->context());
        if (!settings) return std::unexpected(std::move(settings.error()));
        auto checker = update::prepare_update_checker(
            *settings, application->package().version, application->main_thread_runner_ptr(),
            application->context().config.identity.identifier);
        if (!checker) return std::unexpected(std::move(checker.error()));
        return update::check_update_feed(*checker);
      },
      .dialog_defaults = [&] { return application->dialogs().request({}); },
      .show_dialog =
          [&](const ports::MessageDialogRequest& request) {
            return application->dialogs().show_blocking(request);
          },
      .install = [&](const AvailableRelease& release) -> UpdateResult<void> {
        return update::download_and_install_update(
            release, *application->privileged_runner(),
            [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
      },
      .restart = [&] { application->restart(); },
      .check_failed =
          [](const UpdateError& error) {
            base::log::write(base::log::Level::warning, kLogTarget, kLogFile, __LINE__,
                             [&] { return "update check failed: " + error.text; });
          },
      .install_failed =
          [](const UpdateError& error) {
            base::log::write(base::log::Level::error, kLogTarget, kLogFile, __LINE__,
                             [&] { return "update installation failed: " + error.text; });
          },
  };
  app::offer_update(steps);
}

}  // namespace plomira
