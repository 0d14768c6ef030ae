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

// The same icon at the larger sizes the launcher installs (128x128 and 256x256), in the same pixel
// order: the window offers all three, so a dock or a HiDPI title bar shows the launcher's image.
inline constexpr std::size_t launcher_icon_128_pixels_size = 128 * 128 * 4;
inline constexpr std::size_t launcher_icon_256_pixels_size = 256 * 256 * 4;
extern const std::array<std::uint8_t, launcher_icon_128_pixels_size> launcher_icon_128_pixels;
extern const std::array<std::uint8_t, launcher_icon_256_pixels_size> launcher_icon_256_pixels;

}  // namespace plomira::config
