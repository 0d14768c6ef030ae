// Version texts come from the feed: parsing, printing and ordering must hold for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/semver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto half = text.size() / 2;
  const auto a = plomira::base::parse_release_version(text.substr(0, half));
  const auto b = plomira::base::parse_semver(text.substr(half));
  if (a) {
    // What we print must read back as the same version.
    const auto again = plomira::base::parse_semver(a->to_string());
    if (!again || !(*again == *a)) std::abort();
    if (plomira::base::compare_versions(*a, *a) != 0) std::abort();
  }
  if (a && b) {
    const int ab = plomira::base::compare_versions(*a, *b);
    const int ba = plomira::base::compare_versions(*b, *a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
  }
  return 0;
}
