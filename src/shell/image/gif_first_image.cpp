#include "shell/image/gif_first_image.hpp"

namespace plomira::shell {
namespace {

constexpr std::size_t kHeaderBytes = 6;            // "GIF87a" or "GIF89a"
constexpr std::size_t kScreenDescriptorBytes = 7;  // width, height, flags, background, aspect
constexpr std::size_t kImageDescriptorBytes = 10;  // separator, position, size, flags
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2c;

// The size of a colour table that `flags` announce (none when its top bit is clear).
std::size_t colour_table_bytes(std::uint8_t flags) {
  return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 0x07) + 1) : 0;
}

// Steps over a chain of data sub-blocks (length byte, that many bytes, ..., a zero length).
std::optional<std::size_t> after_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t at) {
  for (;;) {
    if (at >= bytes.size()) return std::nullopt;
    const std::size_t length = bytes[at];
    ++at;
    if (length == 0) return at;
    at += length;
  }
}

}  // namespace

std::optional<std::size_t> gif_first_image_end(std::span<const std::uint8_t> bytes) {
  std::size_t at = kHeaderBytes + kScreenDescriptorBytes;
  if (bytes.size() < at) return std::nullopt;
  at += colour_table_bytes(bytes[kHeaderBytes + 4]);
  for (;;) {
    if (at >= bytes.size()) return std::nullopt;
    if (bytes[at] == kExtension) {
      const auto end = after_sub_blocks(bytes, at + 2);  // after the introducer and the label
      if (!end) return std::nullopt;
      at = *end;
    } else if (bytes[at] == kImage) {
      if (bytes.size() < at + kImageDescriptorBytes) return std::nullopt;
      at += kImageDescriptorBytes + colour_table_bytes(bytes[at + 9]);
      return after_sub_blocks(bytes, at + 1);  // after the LZW code size
    } else {
      return std::nullopt;  // the trailer before any image, or no block at all
    }
  }
}

}  // namespace plomira::shell
