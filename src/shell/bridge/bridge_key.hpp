#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace plomira::shell {

// The per-run bridge key: 16 bytes from the system's entropy source, Z85-encoded to 20 characters.
// Drawn once at start-up, before any other thread exists; read-only afterwards.
std::expected<void, std::string> draw_bridge_key();

// The key drawn by draw_bridge_key(); empty before that.
std::string_view bridge_key();

}  // namespace plomira::shell
