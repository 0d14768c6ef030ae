#pragma once
#include <cstdint>
#include <span>

namespace plomira::shell {

// Whether a BMP holds all the pixel data its header announces. The image loader makes the whole
// picture from the header alone and fills what the data lacks: a 54-byte header that says
// 4096 x 4096 would cost a 64 MiB picture of nothing. Uncompressed rows must all be there; a
// compressed picture must hold the size its header gives. False for a header cut short. Reads the
// headers only.
bool bmp_pixel_data_complete(std::span<const std::uint8_t> bytes);

}  // namespace plomira::shell
