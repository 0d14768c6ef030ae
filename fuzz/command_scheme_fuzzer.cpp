// A request to the command scheme, as any frame of any page can make it, through the real bridge,
// permission tables and modules. The input is the request as text:
//
//   METHOD PATH
//   Header: value
//   ...
//   (empty line)
//   body
//
// A first header line "Page: URL" sets the main frame's address instead (default: the planner).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "bridge_fuzz_fixture.hpp"

namespace {

std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plomira::fuzz::BridgeFixture fixture;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  plomira::shell::SchemeRequest request;
  const std::string_view start = next_line(text);
  const auto space = start.find(' ');
  request.method = std::string(start.substr(0, space));
  request.path = space == std::string_view::npos ? "" : std::string(start.substr(space + 1));
  std::string page_url(plomira::fuzz::kPlanner);
  bool page_gone = false;
  for (std::string_view line = next_line(text); !line.empty(); line = next_line(text)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = plomira::base::ascii_lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "page") {
      page_url = std::string(value);
    } else if (name == "page-gone") {
      page_gone = true;
    } else {
      request.headers.insert_or_assign(std::move(name), std::string(value));
    }
  }
  request.read_body = [body = std::string(text)]() mutable {
    return plomira::shell::SchemeBody{.bytes = std::move(body), .too_large = false};
  };
  fixture.show(page_url);
  const auto reply = fixture.shell().command_request(
      request, page_gone ? std::nullopt : std::optional<std::string_view>("main"));
  if (reply && (reply->status < 100 || reply->status > 599)) __builtin_trap();
  fixture.new_page();
  return 0;
}
