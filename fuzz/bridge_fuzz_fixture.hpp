#pragma once
// The real bridge with the real permission tables and every shell module a page can reach, as the
// fuzz targets drive it. Only the desktop behind the modules is stood in for: one window, a
// decoder of a made-up "WxH" image format, menus that never reach a screen.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/permission_authority.hpp"
#include "platform/image_decoder.hpp"
#include "platform/menu_host.hpp"
#include "platform/window_queries.hpp"
#include "shell/bridge.hpp"
#include "shell/event_bus.hpp"
#include "shell/modules/app_module.hpp"
#include "shell/modules/channel_module.hpp"
#include "shell/modules/event_module.hpp"
#include "shell/modules/image_module.hpp"
#include "shell/modules/menu_module.hpp"
#include "shell/modules/path_module.hpp"
#include "shell/modules/resources_module.hpp"
#include "shell/modules/webview_module.hpp"
#include "shell/modules/window_module.hpp"
#include "shell/resource_table.hpp"

namespace plomira::fuzz {

// The key the seed inputs carry.
inline constexpr std::string_view kKey = "Hx8]q!rK0b-/wZ@v3&Tn";
inline constexpr std::string_view kPlanner = "https://localhost:18443/desktop";

class OneWindow final : public platform::WindowView, public platform::WindowQueries {
 public:
  std::string label() const override { return "main"; }
  std::string title() const override { return "Plomira"; }
  double scale_factor() const override { return 2.0; }
  platform::PhysicalPosition inner_position() const override { return {200, 130}; }
  platform::PhysicalPosition outer_position() const override { return {200, 70}; }
  platform::PhysicalSize inner_size() const override { return {2880, 1800}; }
  platform::PhysicalSize outer_size() const override { return {2880, 1860}; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized_; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  bool is_maximizable() const override { return true; }
  bool is_minimizable() const override { return true; }
  bool is_closable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  std::optional<platform::MonitorInfo> current_monitor() const override { return monitor(); }
  std::optional<platform::Theme> theme() const override { return platform::Theme::light; }
  void toggle_maximize() override { maximized_ = !maximized_; }
  std::string webview_label() const override { return "main"; }
  platform::PhysicalPosition webview_position() const override { return {0, 60}; }
  platform::PhysicalSize webview_size() const override { return {2880, 1740}; }

  std::vector<std::string> window_labels() const override { return {"main"}; }
  platform::WindowView* window(std::string_view label) const override {
    return label == "main" ? const_cast<OneWindow*>(this) : nullptr;
  }
  std::vector<platform::MonitorInfo> monitors() const override { return {monitor()}; }
  std::optional<platform::MonitorInfo> primary_monitor() const override { return monitor(); }
  std::optional<platform::MonitorInfo> monitor_from_point(double x, double y) const override {
    if (!(x >= 0 && y >= 0 && x < 3840 && y < 2160)) return std::nullopt;
    return monitor();
  }
  platform::PhysicalPosition cursor_position() const override { return {10, 20}; }

 private:
  static platform::MonitorInfo monitor() {
    return {.name = "Virtual-1",
            .size = {3840, 2160},
            .position = {0, 0},
            .work_area_size = {3840, 2100},
            .work_area_position = {0, 60},
            .scale_factor = 2.0};
  }
  bool maximized_ = false;
};

struct HeaderSizedDecoder final : platform::ImageDecoder {
  std::expected<shell::Image, std::string> decode(std::span<const std::uint8_t> bytes,
                                                  std::size_t max_pixels) override {
    unsigned width = 0, height = 0;
    const std::string text(bytes.begin(), bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
    if (std::sscanf(text.c_str(), "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
      return std::unexpected("the image could not be decoded");
    if (std::size_t{width} * height > max_pixels) return std::unexpected("too large");
    return shell::Image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  }
};

struct OffScreenMenus final : platform::MenuHost {
  bool show_menu_bar(const std::string& label, std::shared_ptr<shell::MenuNode>) override {
    return label == "main";
  }
  void refresh() override {}
  Popup popup(const std::string& label, std::shared_ptr<shell::MenuNode>,
              std::optional<Point>) override {
    return label == "main" ? Popup::shown : Popup::no_window;
  }
};

class BridgeFixture {
 public:
  BridgeFixture()
      : authority_(std::move(*config::built_in_permission_authority())),
        bridge_(kKey, *authority_, std::string(kPlanner)) {
    auto& registry = bridge_.registry();
    registry.add(std::make_unique<shell::EventModule>(events_));
    registry.add(std::make_unique<shell::WindowModule>(window_));
    registry.add(std::make_unique<shell::WebviewModule>(window_));
    registry.add(std::make_unique<shell::AppModule>(
        shell::AppIdentity{"Plomira", "0.1.4", "localhost.planner", "app"}));
    registry.add(std::make_unique<shell::ChannelModule>());
    registry.add(std::make_unique<shell::PathModule>("localhost.planner", "/opt/plomira"));
    registry.add(std::make_unique<shell::ResourcesModule>(resources_));
    registry.add(std::make_unique<shell::ImageModule>(resources_, decoder_));
    auto menus = std::make_unique<shell::MenuModule>(
        shell::MenuModule::Setup{.resources = resources_,
                                 .decoder = decoder_,
                                 .process_name = "plomira-planner",
                                 .about = {},
                                 .main_window = "main"});
    menus->set_host(&menu_host_);
    registry.add(std::move(menus));
  }

  shell::Bridge& bridge() { return bridge_; }

  // What a reload does: nothing of one input's page is left for the next.
  void new_page() {
    events_.forget_webview("main");
    bridge_.page_gone("main");
    resources_.clear();
  }

 private:
  std::unique_ptr<config::PermissionAuthority> authority_;
  OneWindow window_;
  // Delivery scripts are built as for a page, then dropped.
  shell::EventBus events_{[](std::string_view, const std::string&) {}};
  shell::ResourceTable resources_;
  std::shared_ptr<HeaderSizedDecoder> decoder_ = std::make_shared<HeaderSizedDecoder>();
  OffScreenMenus menu_host_;
  shell::Bridge bridge_;
};

}  // namespace plomira::fuzz
