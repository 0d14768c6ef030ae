#pragma once
#include <cstdint>
#include <vector>

namespace plomira::ports {

// A decoded image: width by height pixels, four bytes each in the order red, green, blue, alpha.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  bool operator==(const Image&) const = default;
};

}  // namespace plomira::ports
