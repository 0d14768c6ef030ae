// The menu and window ports check their one precondition themselves, once per entry: a backend
// never sees a call from another thread.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports/menu_host.hpp"
#include "support/fake_desktop.hpp"

namespace plomira {
namespace {

// Menus that would answer at once, were the call let through.
class OffThreadMenus final : public ports::MenuHost {
 protected:
  bool is_main_thread() const override { return false; }
  bool show_menu_bar_impl(const std::string&, std::shared_ptr<ports::MenuNode>) override {
    return true;
  }
  void refresh_impl() override {}
  Popup popup_impl(const std::string&, std::shared_ptr<ports::MenuNode>,
                   std::optional<Point>) override {
    return Popup::shown;
  }
};

// The stand-in window and desktop, asked from another thread.
class OffThreadWindow final : public fakes::OneWindow {
 protected:
  bool is_main_thread() const override { return false; }
};

TEST(MainThreadPortsDeathTest,
     AnEntryCalledOffTheMainThreadStopsTheProgramBeforeTheDesktopAnswers) {
  OffThreadMenus menus;
  OffThreadWindow window;
  const ports::WindowView& view = window;
  const ports::WindowQueries& desktop = window;
  const struct {
    const char* entry;
    std::function<void()> call;
  } cases[] = {
      {"show_menu_bar", [&] { menus.show_menu_bar("main", nullptr); }},
      {"refresh", [&] { menus.refresh(); }},
      {"popup", [&] { menus.popup("main", nullptr, std::nullopt); }},
      {"window_labels", [&] { desktop.window_labels(); }},
      {"window", [&] { desktop.window("main"); }},
      {"monitors", [&] { desktop.monitors(); }},
      {"primary_monitor", [&] { desktop.primary_monitor(); }},
      {"cursor_position", [&] { desktop.cursor_position(); }},
      {"title", [&] { view.title(); }},
      {"inner_size", [&] { view.inner_size(); }},
      {"is_maximized", [&] { view.is_maximized(); }},
      {"current_monitor", [&] { view.current_monitor(); }},
      {"toggle_maximize", [&] { window.toggle_maximize(); }},
      {"webview_size", [&] { view.webview_size(); }},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(c.call(), std::string("called off the main thread: .*") + c.entry) << c.entry;
  }
}

}  // namespace
}  // namespace plomira
