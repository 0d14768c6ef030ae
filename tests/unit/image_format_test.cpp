/*
 * Checks accepted_image_format on raw headers: PNG, JPEG, GIF, BMP, ICO and WebP headers map to
 * their format, while cut-short headers, headers one byte off and every other format map to
 * nullopt.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/image/image_format.hpp"

namespace {

using plomira::shell::accepted_image_format;
using plomira::shell::ImageFormat;

// Copies each char into a byte, keeping embedded zero bytes as they are.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Formats are told by their first bytes alone; anything else is refused before a decoder sees it.
TEST(ImageFormat, AcceptedRasterFormatsByTheirHeaderOnly) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view name;
    std::string_view bytes;
    // nullopt means the bytes are refused.
    std::optional<ImageFormat> format;
  };
  // The string_view literals keep the zero bytes inside them, where a C string would end; each
  // case therefore has its full length, including those that end in zeros.
  const Case cases[] = {
      {"PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, ImageFormat::png},
      {"PNG signature cut short", "\x89PNG\r\n\x1a"sv, std::nullopt},
      {"PNG signature with a wrong byte", "\x89PNG\r\n\x1a\r"sv, std::nullopt},
      {"JPEG", "\xff\xd8\xff\xe0\0\x10JFIF"sv, ImageFormat::jpeg},
      {"JPEG without its third marker byte", "\xff\xd8"sv, std::nullopt},
      {"GIF 87a", "GIF87a\x10\0\x10\0"sv, ImageFormat::gif},
      {"GIF 89a", "GIF89a"sv, ImageFormat::gif},
      {"GIF of another version", "GIF90a"sv, std::nullopt},
      {"BMP", "BM\x36\0\0\0"sv, ImageFormat::bmp},
      {"ICO with one image", "\0\0\1\0\1\0"sv, ImageFormat::ico},
      {"ICO with 256 images", "\0\0\1\0\0\1"sv, ImageFormat::ico},
      {"ICO with no image", "\0\0\1\0\0\0"sv, std::nullopt},
      {"ICO header cut short", "\0\0\1\0\1"sv, std::nullopt},
      {"a cursor", "\0\0\2\0\1\0"sv, std::nullopt},
      {"WebP", "RIFF\x24\0\0\0WEBPVP8 "sv, ImageFormat::webp},
      {"a RIFF of sound", "RIFF\x24\0\0\0WAVEfmt "sv, std::nullopt},
      {"an animated cursor", "RIFF\x24\0\0\0ACONanih"sv, std::nullopt},
      {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\">"sv,
       std::nullopt},
      {"SVG after an XML declaration", "<?xml version=\"1.0\"?><svg/>"sv, std::nullopt},
      {"SVG after blanks", "  <svg/>"sv, std::nullopt},
      {"gzip-compressed SVG", "\x1f\x8b\x08\0\0\0\0\0"sv, std::nullopt},
      {"XPM", "/* XPM */\nstatic char *x[] = {\"4096 4096 1 1\""sv, std::nullopt},
      {"XBM", "#define x_width 4096\n"sv, std::nullopt},
      {"TIFF little-endian", "II*\0\x08\0\0\0"sv, std::nullopt},
      {"TIFF big-endian", "MM\0*\0\0\0\x08"sv, std::nullopt},
      {"PNM", "P6\n4096 4096\n255\n"sv, std::nullopt},
      {"TGA", "\0\0\2\0\0\0\0\0\0\0\0\0"sv, std::nullopt},
      {"Mac icon", "icns\0\0\0\x08"sv, std::nullopt},
      {"nothing", ""sv, std::nullopt},
      {"one byte", "B"sv, std::nullopt},
      {"lower-case bm", "bm\x36\0"sv, std::nullopt},
  };
  // Each case's name goes into the failure message, so a mismatch shows which header was judged
  // wrongly.
  for (const Case& c : cases) {
    EXPECT_EQ(accepted_image_format(bytes_of(c.bytes)), c.format) << c.name;
  }
}

}  // namespace
