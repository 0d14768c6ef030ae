/*
 * Gives the core's tests a fixed desktop and image decoder behind the ports interfaces. OneWindow
 * answers both the per-window and the desktop-wide queries from constants that agree with one
 * another. Its only state is the public maximized flag, which toggle_maximize_impl flips and
 * is_maximized_impl reports. WxhImageDecoder reads the size from a short text header and refuses
 * an image over the caller's pixel limit before allocating any pixel.
 */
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

class OneWindow : public ports::WindowView, public ports::WindowQueries {
 public:
  bool maximized = false;

  // Serves as the current, primary and only monitor. Its work area begins 60 pixels down, so the
  // work area's height is 2160 - 60 = 2100.
  static ports::MonitorInfo monitor() {
    return {.name = "Virtual-1",
            .size = {3840, 2160},
            .position = {0, 0},
            .work_area_size = {3840, 2100},
            .work_area_position = {0, 60},
            .scale_factor = 2.0};
  }

 protected:
  bool is_main_thread() const override { return true; }

  // The window.
  std::string label_impl() const override { return "main"; }
  std::string title_impl() const override { return "Plomira"; }
  double scale_factor_impl() const override { return 2.0; }
  // The inner area lies 60 pixels below the outer corner, which matches 1860 - 1800 in the sizes,
  // so the frame adds height only above the content.
  ports::PhysicalPosition inner_position_impl() const override { return {200, 130}; }
  ports::PhysicalPosition outer_position_impl() const override { return {200, 70}; }
  ports::PhysicalSize inner_size_impl() const override { return {2880, 1800}; }
  ports::PhysicalSize outer_size_impl() const override { return {2880, 1860}; }
  bool is_fullscreen_impl() const override { return false; }
  bool is_minimized_impl() const override { return false; }
  bool is_maximized_impl() const override { return maximized; }
  bool is_focused_impl() const override { return true; }
  bool is_decorated_impl() const override { return true; }
  bool is_resizable_impl() const override { return true; }
  bool is_maximizable_impl() const override { return true; }
  bool is_minimizable_impl() const override { return true; }
  bool is_closable_impl() const override { return true; }
  bool is_visible_impl() const override { return true; }
  bool is_enabled_impl() const override { return true; }
  bool is_always_on_top_impl() const override { return false; }
  std::optional<ports::MonitorInfo> current_monitor_impl() const override { return monitor(); }
  std::optional<ports::Theme> theme_impl() const override { return ports::Theme::dark; }
  void toggle_maximize_impl() override { maximized = !maximized; }
  std::string webview_label_impl() const override { return "main"; }
  // The webview begins 60 pixels into the inner area and fills the rest of it: 60 + 1740 = 1800.
  ports::PhysicalPosition webview_position_impl() const override { return {0, 60}; }
  ports::PhysicalSize webview_size_impl() const override { return {2880, 1740}; }

  // The desktop around it.
  std::vector<std::string> window_labels_impl() const override { return {"main"}; }
  ports::WindowView* window_impl(std::string_view label) const override {
    // The const_cast hands back this same object through a const query; any other label finds no
    // window.
    return label == "main" ? const_cast<OneWindow*>(this) : nullptr;
  }
  std::vector<ports::MonitorInfo> monitors_impl() const override { return {monitor()}; }
  std::optional<ports::MonitorInfo> primary_monitor_impl() const override { return monitor(); }
  ports::PhysicalPosition cursor_position_impl() const override { return {10, 20}; }
};

// Knows one made-up format, "WxH", and says how big an image is the way a loader reads a header:
// from the first bytes, before any pixel exists. Every pixel byte is 7.
struct WxhImageDecoder final : ports::ImageDecoder {
  std::expected<ports::Image, std::string> decode(std::span<const std::uint8_t> bytes,
                                                  std::size_t max_pixels) override {
    unsigned width = 0, height = 0;
    // Only the first 32 bytes are read, and a zero byte among them ends the text that sscanf sees.
    const std::string header(bytes.begin(),
                             bytes.begin() + std::min<std::size_t>(bytes.size(), 32));
    // A header of "3x2" gives width 3 and height 2; fewer than two numbers, or a side of zero,
    // counts as undecodable.
    if (std::sscanf(header.c_str(), "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
      return std::unexpected("the image could not be decoded");
    // The product is taken in std::size_t, not unsigned. With max_pixels 4, "3x2" gives 6 > 4 and
    // fails.
    if (std::size_t{width} * height > max_pixels)
      return std::unexpected("the image is larger than " + std::to_string(max_pixels) + " pixels");
    // Four bytes per pixel, so "3x2" yields 24 bytes.
    return ports::Image{width, height,
                        std::vector<std::uint8_t>(std::size_t{width} * height * 4, 7)};
  }
};

}  // namespace plomira::fakes
