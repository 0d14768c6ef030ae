#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plomira::shell {

// The raster formats an image command accepts: what a page needs for icons and pictures. Vector
// and exotic formats (SVG, XPM, TIFF, ...) cost what their text asks for, not what their size
// shows, so they are never handed to a decoder.
enum class ImageFormat { png, jpeg, gif, bmp, ico, webp };

// The format the bytes announce in their first bytes, or nothing when it is none of the accepted
// ones. Reads at most the first 12 bytes; decodes nothing.
std::optional<ImageFormat> accepted_image_format(std::span<const std::uint8_t> bytes);

// The format's short lower-case name ("png", "jpeg", ...), as image loaders name their formats.
std::string_view image_format_name(ImageFormat format);

// The rejection text for bytes of any other format.
inline constexpr std::string_view kImageFormatNotAccepted =
    "the image could not be decoded: it is not a PNG, JPEG, GIF, BMP, ICO or WebP image";

// The rejection texts for a GIF whose blocks before the end of its first picture cannot be read,
// and for an image whose data ends before what its header announces.
inline constexpr std::string_view kGifFirstPictureNotFound =
    "the image could not be decoded: the first picture of the GIF could not be found";
inline constexpr std::string_view kImageCutShort =
    "the image could not be decoded: its data is cut short";

}  // namespace plomira::shell
