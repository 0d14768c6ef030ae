#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace plomira::shell {

// The start of a window.ipc message as the shell's transport writes it, the key first and the two
// reply ids next, each in one spelling only:
//
//   {"key":"<key>","callback":<id>,"error":<id>, ...the rest of the request... }
//
// Read by looking at those first bytes alone, so a message's key is checked, and a call over the
// size limit refused, before any of its JSON is parsed.
struct IpcHead {
  std::string_view key;
  // Nothing when the id is not a whole number from 0 to 4294967295 written as digits alone.
  std::optional<std::uint32_t> callback;
  std::optional<std::uint32_t> error;
};

// Nothing when the message does not begin with a key in its place: it is no command request.
std::optional<IpcHead> read_ipc_head(std::string_view message);

}  // namespace plomira::shell
