// A window.ipc message, as any frame of any page can post it, through the real bridge, permission
// tables and modules. The first byte picks the calling page: the planner, another site, or a web
// view that is gone; the rest is the message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge_fuzz_fixture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plomira::fuzz::BridgeFixture fixture;
  if (size == 0) return 0;
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<plomira::shell::CallingPage> page;
  switch (data[0] % 3) {
    case 0:
      page = plomira::shell::CallingPage{std::string(plomira::fuzz::kPlanner), "main", "main"};
      break;
    case 1:
      page = plomira::shell::CallingPage{"https://127.0.0.2:18443/desktop", "main", "main"};
      break;
    default:
      break;
  }
  const auto script = fixture.bridge().handle_ipc_message(message, page);
  if (script && script->empty()) __builtin_trap();  // an answer is always a script
  fixture.new_page();
  return 0;
}
