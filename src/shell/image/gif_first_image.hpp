#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace plomira::shell {

// How many bytes of a GIF reach to the end of its first image: the header, the colour table, the
// extensions before that image and the image itself. An image command shows only the first
// picture of an animation, and the image loader's time grows faster than the number of frames (a
// 15 MB GIF of 4000 frames took about a minute), so only these bytes, closed by the GIF trailer,
// are decoded. Nothing when the blocks before the end of the first image cannot be read (cut
// short, an unknown block or a stray byte, no image at all): such a GIF is refused, since the
// loader would skip what it does not know and read on through every frame. Reads each block's
// length bytes only.
std::optional<std::size_t> gif_first_image_end(std::span<const std::uint8_t> bytes);

// The byte that ends every GIF.
inline constexpr std::uint8_t kGifTrailer = 0x3b;

}  // namespace plomira::shell
