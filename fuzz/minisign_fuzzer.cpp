// The signature check with hostile key and signature texts: base64, UTF-8, the line rules of both
// files, algorithms and key ids. The input is "public key text \n\n signature text \n\n data"; a
// part that is missing is empty. Nothing may crash, and only the seed's own data may verify.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "update/minisign.hpp"

using namespace plomira::update;

namespace {
std::string_view next_part(std::string_view& rest) {
  const auto end = rest.find("\n\n");
  const auto part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  return part;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto key = next_part(rest);
  const auto signature = next_part(rest);
  const auto signed_data =
      std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  auto verified = verify_update_signature(signed_data, signature, key);
  if (!verified && verified.error().text.empty()) std::abort();  // every refusal says why
  return 0;
}
