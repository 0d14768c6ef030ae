#pragma once
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shell/image/image_format.hpp"

namespace plomira::shell {

// What an image loader is given for the bytes of an image command: the loader of one format and
// the bytes it reads, then the GIF trailer when asked.
struct ImageInput {
  ImageFormat format;
  std::span<const std::uint8_t> bytes;
  bool add_gif_trailer = false;
};

// The input for `bytes`, or the text the page gets when they are refused before any loader runs:
// a format that is not accepted, a GIF whose first picture cannot be found (the loader would then
// read every frame of it, at a cost that grows with the square of their number), a BMP whose
// pixel data is cut short. A GIF is cut after its first picture. Reads headers and block lengths
// only.
std::expected<ImageInput, std::string> image_input(std::span<const std::uint8_t> bytes);

}  // namespace plomira::shell
