#pragma once
// The desktop as the core's tests and fuzz targets stand it in: one window labelled "main",
// 1440x900 logical at scale 2 on a 4K monitor, and a decoder of a made-up image format.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/image_decoder.hpp"
#include "ports/window_queries.hpp"

namespace plomira::fakes {

class OneWindow final : public platform::WindowView, public platform::WindowQueries {
 public:
  // The window.
  std::string label() const override { return "main"; }
  std::string title() const override { return "Plomira"; }
  double scale_factor() const override { return 2.0; }
  platform::PhysicalPosition inner_position() const override { return {200, 130}; }
  platform::PhysicalPosition outer_position() const override { return {200, 70}; }
  platform::PhysicalSize inner_size() const override { return {2880, 1800}; }
  platform::PhysicalSize outer_size() const override { return {2880, 1860}; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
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
  std::optional<platform::Theme> theme() const override { return platform::Theme::dark; }
  void toggle_maximize() override { maximized = !maximized; }
  std::string webview_label() const override { return "main"; }
  platform::PhysicalPosition webview_position() const override { return {0, 60}; }
  platform::PhysicalSize webview_size() const override { return {2880, 1740}; }

  // The desktop around it.
  std::vector<std::string> window_labels() const override { return {"main"}; }
  platform::WindowView* window(std::string_view label) const override {
    return label == "main" ? const_cast<OneWindow*>(this) : nullptr;
  }
  std::vector<platform::MonitorInfo> monitors() const override { return {monitor()}; }
  std::optional<platform::MonitorInfo> primary_monitor() const override { return monitor(); }
  platform::PhysicalPosition cursor_position() const override { return {10, 20}; }

  static platform::MonitorInfo monitor() {
    return {.name = "Virtual-1",
            .size = {3840, 2160},
            .position = {0, 0},
            .work_area_size = {3840, 2100},
            .work_area_position = {0, 60},
            .scale_factor = 2.0};
  }

  bool maximized = false;
};

// Knows one made-up format, "WxH", and says how big an image is the way a loader reads a header:
// from the first bytes, before any pixel exists. Every pixel byte is 7.
struct WxhImageDecoder final : platform::ImageDecoder {
  std::expected<shell::Image, std::string> decode(std::span<const std::uint8_t> bytes,
                                                  std::size_t max_pixels) override {
    unsigned width = 0, height = 0;
    const std::string header(bytes.begin(),
                             bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
    if (std::sscanf(header.c_str(), "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
      return std::unexpected("the image could not be decoded");
    if (std::size_t{width} * height > max_pixels)
      return std::unexpected("the image is larger than " + std::to_string(max_pixels) + " pixels");
    return shell::Image{width, height,
                        std::vector<std::uint8_t>(std::size_t{width} * height * 4, 7)};
  }
};

}  // namespace plomira::fakes
