// A window.ipc message, as any frame of any page can post it, through the window shell, the real
// bridge, permission tables and modules. The first byte picks the calling page: the planner,
// another site, or a web view that is gone; the rest is the message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge_fuzz_fixture.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static plomira::fuzz::BridgeFixture fixture;
  if (size == 0) return 0;
  const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<std::string_view> webview = "main";
  switch (data[0] % 3) {
    case 0:
      fixture.show(std::string(plomira::fuzz::kPlanner));
      break;
    case 1:
      fixture.show("https://127.0.0.2:18443/desktop");
      break;
    default:
      webview.reset();
      break;
  }
  // An answer reaches the web view as a script, which is never empty.
  fixture.shell().ipc_message(message, webview);
  // And as the start of a text over the size limit.
  fixture.shell().ipc_message_over_limit(message, webview);
  fixture.new_page();
  return 0;
}
