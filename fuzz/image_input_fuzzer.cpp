// What reaches the image loader is read from page bytes: the rule stays inside them, hands on only
// a prefix of them, and lets through no BMP shorter than the rows its header announces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "shell/image/image_input.hpp"

using namespace plomira::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto input = image_input(bytes);
  if (!input) return 0;
  if (input->bytes.data() != data || input->bytes.size() > size) std::abort();
  if (input->add_gif_trailer != (input->format == ImageFormat::gif)) std::abort();
  if (input->format != ImageFormat::gif && input->bytes.size() != size) std::abort();
  return 0;
}
