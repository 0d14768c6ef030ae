// The manifest's "pub_date": an RFC 3339 date-time with offset, checked by our own parser. Any
// bytes may come; what passes has the fixed shape of the format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/rfc3339.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (plomira::update::check_rfc3339_date_time(text)) {
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[13] != ':') std::abort();
  }
  return 0;
}
