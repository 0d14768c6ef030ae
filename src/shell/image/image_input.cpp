/*
 * Turns raw image bytes into a loader input, refusing formats that are not accepted and cutting or
 * checking the two formats whose headers can ask for far more work than their bytes carry.
 */
#include "shell/image/image_input.hpp"

#include "shell/image/bmp_pixel_data.hpp"
#include "shell/image/gif_first_image.hpp"

namespace plomira::shell {

std::expected<ImageInput, std::string> image_input(std::span<const std::uint8_t> bytes) {
  const auto format = accepted_image_format(bytes);
  if (!format) return std::unexpected(std::string(kImageFormatNotAccepted));
  switch (*format) {
    case ImageFormat::gif: {
      const auto end = gif_first_image_end(bytes);
      if (!end) return std::unexpected(std::string(kGifFirstPictureNotFound));
      // The span ends at the first image; add_gif_trailer asks for the trailer the cut left off.
      return ImageInput{.format = *format, .bytes = bytes.first(*end), .add_gif_trailer = true};
    }
    case ImageFormat::bmp:
      if (!bmp_pixel_data_complete(bytes)) return std::unexpected(std::string(kImageCutShort));
      break;
    default:
      break;
  }
  return ImageInput{.format = *format, .bytes = bytes, .add_gif_trailer = false};
}

}  // namespace plomira::shell
