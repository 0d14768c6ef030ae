// The Content-Length rule against a plain reading of it: visible ASCII, one optional "+", digits,
// no overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "update/content_length.hpp"

using namespace plomira::update;

namespace {
// Accepts at most one leading "+" followed by one or more digits, so "", "+" alone, "++1" and "1
// 2" all give nullopt.
std::optional<std::uint64_t> reference(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // A 128-bit accumulator cannot wrap after one more digit, so the check below catches overflow:
  // "18446744073709551616" is UINT64_MAX plus one and is refused.
  unsigned __int128 value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > UINT64_MAX) return std::nullopt;
  }
  return static_cast<std::uint64_t>(value);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Aborts on any disagreement, whether in the accepted value or in a refusal, so the fuzzer keeps
  // that input.
  if (parse_content_length(text) != reference(text)) std::abort();
  return 0;
}
