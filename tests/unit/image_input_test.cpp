#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shell/image/image_input.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plomira::shell::image_input;
using plomira::shell::ImageFormat;

void put16(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// A BMP with the 40-byte header: `width` x `height` at `bits` per pixel, and `data` bytes of
// pixels.
Bytes bmp(std::int32_t width, std::int32_t height, std::uint16_t bits, std::size_t data,
          std::uint32_t compression = 0, std::uint32_t declared = 0) {
  Bytes out = {'B', 'M'};
  put32(out, static_cast<std::uint32_t>(54 + data));
  put32(out, 0);
  put32(out, 54);  // where the pixels start
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(height));
  put16(out, 1);
  put16(out, bits);
  put32(out, compression);
  put32(out, declared);
  out.resize(54 + data, 0);
  return out;
}

// A GIF of `frames` 1 x 1 frames, each after a graphic control block; `stray` bytes stand between
// the screen and the first frame.
Bytes gif(std::size_t frames, const Bytes& stray = {}) {
  static constexpr std::uint8_t kScreen[] = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                             0x80, 0,   0,   0,   0,   0,   255, 255, 255};
  static constexpr std::uint8_t kFrame[] = {0x21, 0xf9, 4, 0, 0, 0, 0, 0, 0x2c, 0, 0, 0,
                                            0,    1,    0, 1, 0, 0, 2, 2, 0x44, 1, 0};
  Bytes out;
  const auto add = [&out](std::span<const std::uint8_t> part) {
    for (const std::uint8_t b : part) out.push_back(b);
  };
  add(kScreen);
  add(stray);
  for (std::size_t i = 0; i < frames; ++i) add(kFrame);
  out.push_back(0x3b);
  return out;
}

const std::string kNotFound =
    "the image could not be decoded: the first picture of the GIF could not be found";
const std::string kCutShort = "the image could not be decoded: its data is cut short";

// What reaches the image loader: never a GIF it would read to its last frame, never a BMP whose
// header announces more pixels than its data holds.
TEST(ImageInput, RefusesWhatWouldCostMoreThanItsBytesShow) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string refusal;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"an animation", gif(3), ""},
      {"a stray zero before the first frame", gif(3, {0}), kNotFound},
      {"a stray byte before the first frame of 80000", gif(80000, {0x42}), kNotFound},
      {"a GIF without a picture", gif(0), kNotFound},
      {"a BMP with all its rows", bmp(3, 2, 24, 24), ""},
      {"a top-down BMP with all its rows", bmp(3, -2, 24, 24), ""},
      {"a BMP one byte short", bmp(3, 2, 24, 23), kCutShort},
      {"a 54-byte header of 4096 x 4096", bmp(4096, 4096, 24, 0), kCutShort},
      {"a top-down header of 4096 x 4096", bmp(4096, -4096, 32, 0), kCutShort},
      {"a header of the widest and tallest", bmp(INT32_MIN, INT32_MIN, 32, 4), kCutShort},
      {"run-length pixels as large as declared", bmp(4096, 4096, 8, 8, 1, 8), ""},
      {"run-length pixels shorter than declared", bmp(4096, 4096, 8, 8, 1, 9), kCutShort},
      {"run-length without pixels", bmp(4096, 4096, 8, 0, 1, 0), kCutShort},
      {"pixels starting past the end",
       [] {
         Bytes b = bmp(1, 1, 24, 4);
         b[10] = 200;
         return b;
       }(),
       kCutShort},
      {"a header cut short",
       [] {
         Bytes b = bmp(1, 1, 24, 4);
         b.resize(20);
         return b;
       }(),
       kCutShort},
      {"a PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, ""},
      {"an SVG",
       {'<', 's', 'v', 'g', '/', '>'},
       "the image could not be decoded: it is not a PNG, JPEG, GIF, BMP, ICO or WebP image"},
  };
  for (const Case& c : cases) {
    const Bytes exact(c.bytes);  // no spare capacity: the sanitizers see any read past the end
    const auto input = image_input(exact);
    if (c.refusal.empty()) {
      EXPECT_TRUE(input.has_value()) << c.name << ": " << input.error();
    } else {
      EXPECT_EQ(input ? std::string("accepted") : input.error(), c.refusal) << c.name;
    }
  }
}

// A GIF reaches the loader as its first picture, closed by the trailer; other formats whole.
TEST(ImageInput, AGifIsCutAfterItsFirstPicture) {
  const Bytes one = gif(1);
  const Bytes many = gif(500);
  const auto cut = image_input(many);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->format, ImageFormat::gif);
  EXPECT_TRUE(cut->add_gif_trailer);
  EXPECT_EQ(Bytes(cut->bytes.begin(), cut->bytes.end()), Bytes(one.begin(), one.end() - 1));
  const Bytes picture = bmp(3, 2, 24, 24);
  const auto whole = image_input(picture);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->bytes.size(), picture.size());
  EXPECT_FALSE(whole->add_gif_trailer);
}

}  // namespace
