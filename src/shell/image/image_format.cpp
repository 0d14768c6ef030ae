/*
 * Names an image's format from its leading magic bytes, checking the accepted formats in turn and
 * returning the first that matches, and gives each format's lower-case name.
 */
#include "shell/image/image_format.hpp"

#include <algorithm>
#include <array>

namespace plomira::shell {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  // False when fewer than `at` plus the magic's length bytes exist, so no check reads past the end
  // of a short input.
  return bytes.size() >= at + magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

std::optional<ImageFormat> accepted_image_format(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return ImageFormat::png;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return ImageFormat::jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return ImageFormat::gif;
  if (starts_with(bytes, "BM"sv)) return ImageFormat::bmp;
  // An icon directory (type 1; 2 is a cursor) with at least one image.
  if (starts_with(bytes, "\0\0\1\0"sv) && bytes.size() >= 6 && (bytes[4] != 0 || bytes[5] != 0))
    return ImageFormat::ico;
  // The RIFF container names its kind at byte 8, so a WebP needs both checks and at least 12
  // bytes.
  if (starts_with(bytes, "RIFF"sv) && starts_with(bytes, "WEBP"sv, 8)) return ImageFormat::webp;
  return std::nullopt;
}

std::string_view image_format_name(ImageFormat format) {
  // Indexed by the enum's value, so the names must keep the order of ImageFormat's members.
  static constexpr std::array<std::string_view, 6> names = {"png", "jpeg", "gif",
                                                            "bmp", "ico",  "webp"};
  return names[static_cast<std::size_t>(format)];
}

}  // namespace plomira::shell
