// The URL parser, percent-encoding and the page origins read through them: whatever parses
// serialises to a text that parses to itself, encoding then decoding gives back the input, and a
// page's origin text reads back as the page's origin (the page scripts compare it with
// location.origin).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/percent_encoding.hpp"
#include "base/url.hpp"
#include "shell/bridge/page_origin.hpp"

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
    if (text.find('%') == std::string_view::npos &&
        percent_decode(encoded, StrayPercent::kept) != text) {
      std::abort();
    }
  }
  // Keeping stray percents never fails; refusing them fails or agrees.
  const auto kept = percent_decode(text, StrayPercent::kept);
  const auto refused = percent_decode(text, StrayPercent::refused);
  if (!kept || (refused && *refused != *kept)) std::abort();

  if (const auto origin_text = plomira::shell::web_origin_text(text)) {
    const auto page = plomira::shell::parse_url_origin(text);
    const auto origin = plomira::shell::parse_url_origin(*origin_text);
    if (!page || !origin || !(*page == *origin)) std::abort();
  }
  return 0;
}
