#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "ports/image.hpp"

namespace plomira::ports {

// Turns encoded image bytes into RGBA pixels with the desktop's image loader: only the formats
// shell/image/image_format.hpp accepts, each by its own loader; any other is refused by its header.
// Main thread only.
class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // Refuses an image of more than `max_pixels` pixels before its pixels are decoded. The error is
  // a short text for the page.
  virtual std::expected<ports::Image, std::string> decode(std::span<const std::uint8_t> bytes,
                                                          std::size_t max_pixels) = 0;
};

}  // namespace plomira::ports
