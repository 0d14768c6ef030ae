// Strict base64: every accepted text is the one canonical spelling of its bytes, and every byte
// string comes back from its spelling unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "base/base64.hpp"

using namespace plomira::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto decoded = decode_base64(text)) {
    if (encode_base64(*decoded) != text) std::abort();
  } else if (decoded.error().empty()) {
    std::abort();
  }
  const auto spelled = encode_base64(std::span(data, size));
  auto back = decode_base64(spelled);
  if (!back || back->size() != size || !std::equal(back->begin(), back->end(), data)) std::abort();
  return 0;
}
