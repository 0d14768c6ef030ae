#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace plomira::config {

// The default window icon: the project's 32x32 icon as raw pixels, four bytes per pixel in the
// order red, green, blue, alpha (generated at build time from resources/icons/32x32.png).
inline constexpr std::size_t window_icon_width = 32;
inline constexpr std::size_t window_icon_height = 32;
inline constexpr std::size_t window_icon_pixels_size = window_icon_width * window_icon_height * 4;
extern const std::array<std::uint8_t, window_icon_pixels_size> window_icon_pixels;

}  // namespace plomira::config
