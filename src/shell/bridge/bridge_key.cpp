#include "shell/bridge/bridge_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "shell/bridge/z85.hpp"

namespace plomira::shell {
namespace {

// One of the few true process globals: every page of this run must present it. Written once on
// the main thread before any other thread starts, read-only afterwards.
std::string& key_storage() {
  static std::string key;
  return key;
}

}  // namespace

std::expected<void, std::string> draw_bridge_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("the system's entropy source failed: ") +
                             std::strerror(errno));
    }
    filled += std::size_t(n);
  }
  key_storage() = *z85_encode(bytes);
  return {};
}

std::string_view bridge_key() { return key_storage(); }

}  // namespace plomira::shell
