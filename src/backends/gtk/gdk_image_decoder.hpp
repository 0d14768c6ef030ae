#pragma once
#include "ports/image_decoder.hpp"

namespace plomira::backends::gtk {

// Decodes with gdk-pixbuf, the GTK stack's image loader. Touches no toolkit state, so any thread
// may decode.
class GdkImageDecoder final : public ports::ImageDecoder {
 public:
  std::expected<ports::Image, std::string> decode(std::span<const std::uint8_t> bytes,
                                                  std::size_t max_pixels) override;
};

}  // namespace plomira::backends::gtk
