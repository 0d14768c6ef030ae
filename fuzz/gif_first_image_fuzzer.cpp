// The GIF block walk reads page bytes: it stays inside them, and the prefix it names ends after a
// whole image, which the walk finds again in that prefix alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/image/gif_first_image.hpp"

using namespace plomira::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto end = gif_first_image_end(bytes);
  if (!end) return 0;
  if (*end > size) std::abort();
  if (gif_first_image_end(bytes.first(*end)) != end) std::abort();
  return 0;
}
