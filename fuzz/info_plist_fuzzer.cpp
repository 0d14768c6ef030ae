// A bundle's Info.plist comes out of the archive: XML or binary, any size up to the cap, any
// nesting. Reading it may refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "update/info_plist.hpp"

using namespace plomira::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto info = parse_info_plist(std::as_bytes(std::span(data, size)));
  // A name the relaunch would use never leads out of Contents/MacOS, nor is cut short by a NUL.
  if (info && info->executable && is_plain_file_name(*info->executable) &&
      info->executable->find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    std::abort();
  return 0;
}
