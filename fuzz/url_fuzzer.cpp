// The URL parser and percent-encoding: whatever parses serialises to a text that parses to itself,
// and encoding then decoding gives back the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/percent_encoding.hpp"
#include "base/url.hpp"

using namespace plomira::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto url = Url::parse(text)) {
    auto again = Url::parse(url->href());
    if (!again || again->href() != url->href()) std::abort();
  }
  for (const auto set :
       {EncodeSet::c0_control, EncodeSet::fragment, EncodeSet::query, EncodeSet::special_query,
        EncodeSet::path, EncodeSet::userinfo, EncodeSet::version}) {
    const auto encoded = percent_encode(text, set);
    for (const char c : encoded) {
      if (c != '%' && in_encode_set(static_cast<unsigned char>(c), set)) std::abort();
    }
    // "%" itself is left as it is by every set, so only texts without one come back unchanged.
    if (text.find('%') == std::string_view::npos && percent_decode(encoded) != text) std::abort();
  }
  percent_decode(text);
  return 0;
}
