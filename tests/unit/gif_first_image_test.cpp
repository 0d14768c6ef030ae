/*
 * Tests gif_first_image_end, which returns the byte offset just past the first image of a GIF, or
 * nothing when the data is cut short or malformed before that point. The helpers build small GIFs
 * from parts: the screen header, images, a graphic control block, a comment of two sub-blocks and
 * the trailer. Each case states its expected end as the size of the parts that come up to and
 * including the first image. Every case is run on an exact-size copy, so a read past the end shows
 * under the sanitizers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/image/gif_first_image.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plomira::shell::gif_first_image_end;

// a is taken by value so the sum can be built by appending to it.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// "GIF89a", a 2 x 2 screen, and a global table of two colours when asked.
Bytes screen(bool colour_table) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0};
  out.push_back(colour_table ? 0x80 : 0x00);  // a table of 2 entries
  out.insert(out.end(), {0, 0});
  if (colour_table) out.insert(out.end(), {0, 0, 0, 255, 255, 255});
  return out;
}

// A 2 x 2 image: its descriptor, a local table when asked, and its LZW data in one sub-block.
Bytes image(bool local_table = false) {
  // The last descriptor byte flags a local table, as the flag in screen does for the global one.
  Bytes out = {0x2c, 0, 0, 0, 0, 2, 0, 2, 0, static_cast<std::uint8_t>(local_table ? 0x80 : 0)};
  if (local_table) out.insert(out.end(), {0, 0, 0, 9, 9, 9});
  // The final 0 ends the image data; the case "image data without its terminator" drops it.
  return out + Bytes{2, 2, 0x4c, 0x01, 0};
}

const Bytes kControl = {0x21, 0xf9, 4, 0, 10, 0, 0, 0};  // graphic control: a delay of 0.1 s
const Bytes kComment = {0x21, 0xfe, 3, 'a', 'b', 'c', 2, 'd', 'e', 0};
const Bytes kTrailer = {0x3b};

TEST(GifFirstImage, EndsAfterTheFirstImageWhateverFollows) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::optional<std::size_t> end;
  };
  const Bytes one = screen(true) + kControl + image();
  const Bytes with_table = screen(true);
  // For valid input the end is the size of everything up to the first image. Later frames, a
  // missing trailer or extra images never change it, while any cut or unknown byte before that
  // point gives nothing.
  const std::vector<Case> cases = {
      {"one image", one + kTrailer, one.size()},
      {"an animation of three frames", one + kControl + image() + kControl + image() + kTrailer,
       one.size()},
      {"frames after the first without a trailer", one + kControl + image(), one.size()},
      {"no global colour table", screen(false) + image(true) + image(true) + kTrailer,
       (screen(false) + image(true)).size()},
      {"a comment of two sub-blocks first", screen(true) + kComment + image() + kTrailer,
       (screen(true) + kComment + image()).size()},
      {"only the first image, without a trailer", one, one.size()},
      {"cut inside the screen descriptor", Bytes(with_table.begin(), with_table.begin() + 9),
       std::nullopt},
      {"cut inside the colour table", Bytes(one.begin(), one.begin() + 15), std::nullopt},
      {"cut inside an extension", screen(true) + Bytes{0x21, 0xfe, 9, 'a'}, std::nullopt},
      {"cut inside the image descriptor", screen(true) + Bytes{0x2c, 0, 0, 0}, std::nullopt},
      {"image data without its terminator",
       screen(true) + Bytes{0x2c, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x4c, 0x01}, std::nullopt},
      {"a trailer before any image", screen(true) + kControl + kTrailer, std::nullopt},
      {"an unknown block", screen(true) + Bytes{0x99} + image(), std::nullopt},
      {"a stray zero before the first image", screen(true) + Bytes{0} + image() + image(),
       std::nullopt},
      {"a stray zero after a control block", screen(true) + kControl + Bytes{0} + image(),
       std::nullopt},
      {"a sub-block longer than the rest", screen(true) + Bytes{0x21, 0xfe, 255, 'a', 0},
       std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  // Each case runs on its own copy of the bytes.
  for (const Case& c : cases) {
    // A copy has no spare capacity: under the sanitizers a read past the end fails the test.
    const Bytes exact(c.bytes);
    EXPECT_EQ(gif_first_image_end(exact), c.end) << c.name;
  }
}

}  // namespace
