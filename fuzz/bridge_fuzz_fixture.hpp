#pragma once
// The window shell as the program builds it (the real bridge, the real permission tables and every
// module a page can reach), as the fuzz targets drive it. Only the desktop behind it is stood in
// for: one window whose page is whatever the input says, a decoder of a made-up "WxH" image format,
// menus that never reach a screen.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/permission_authority.hpp"
#include "ports/menu_host.hpp"
#include "ports/web_view_host.hpp"
#include "shell/window/window_shell.hpp"
#include "support/fake_desktop.hpp"

namespace plomira::fuzz {

// The key the seed inputs carry.
inline constexpr std::string_view kKey = "Hx8]q!rK0b-/wZ@v3&Tn";
inline constexpr std::string_view kPlanner = "https://localhost:18443/desktop";

// The web view: shows the page the input names; every script the shell runs in it is an answer or
// an event, never empty.
struct OneWebView final : ports::WebViewHost {
  bool is_main_thread() const override { return true; }
  // Every label reaches the script check below, which traps on any but "main".
  bool has_web_view(std::string_view) const override { return true; }
  void evaluate_script_impl(std::string_view webview_label, const std::string& script) override {
    if (webview_label != "main" || script.empty()) __builtin_trap();
  }
  std::string current_address_impl(std::string_view) const override { return address; }
  std::string address{kPlanner};
};

struct OffScreenMenus final : ports::MenuHost {
  bool is_main_thread() const override { return true; }
  bool show_menu_bar_impl(const std::string& label, std::shared_ptr<ports::MenuNode>) override {
    return label == "main";
  }
  void refresh_impl() override {}
  Popup popup_impl(const std::string& label, std::shared_ptr<ports::MenuNode>,
                   std::optional<Point>) override {
    return label == "main" ? Popup::shown : Popup::no_window;
  }
};

class BridgeFixture {
 public:
  BridgeFixture()
      : authority_(std::move(*config::built_in_permission_authority())),
        shell_(
            {
                .bridge_key = kKey,
                .authority = *authority_,
                .frontend_location = std::string(kPlanner),
                .window_label = "main",
                .app = {"Plomira", "0.1.4", "localhost.planner", "app"},
                .process_name = "plomira-planner",
                .about = {},
                .identifier = "localhost.planner",
                .executable_dir = "/opt/plomira",
            },
            {
                .web_views = web_view_,
                .windows = window_,
                .image_decoder = std::make_shared<fakes::WxhImageDecoder>(),
                .theme = ports::Theme::light,
                .loop = nullptr,
            }) {
    shell_.set_menu_host(&menus_);
  }

  shell::WindowShell& shell() { return shell_; }
  // The address of the page in the web view from now on.
  void show(std::string address) { web_view_.address = std::move(address); }

  // What a reload does: nothing of one input's page is left for the next.
  void new_page() { shell_.page_replaced("main"); }

 private:
  std::unique_ptr<config::PermissionAuthority> authority_;
  fakes::OneWindow window_;
  OneWebView web_view_;
  OffScreenMenus menus_;
  shell::WindowShell shell_;
};

}  // namespace plomira::fuzz
