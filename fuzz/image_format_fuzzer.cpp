// The image header rule reads page bytes: it never reads past its header, and what it answers
// depends on that header alone, so the bytes after it cannot change the decoder that runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "shell/image/image_format.hpp"

using namespace plomira::shell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto format = accepted_image_format(std::span(data, size));
  constexpr std::size_t kHeader = 12;
  if (size > kHeader) {
    std::vector<std::uint8_t> other(data, data + kHeader);
    other.push_back(static_cast<std::uint8_t>(data[kHeader] ^ 0xff));
    if (accepted_image_format(other) != format) std::abort();
  }
  if (format && image_format_name(*format).empty()) std::abort();
  return 0;
}
