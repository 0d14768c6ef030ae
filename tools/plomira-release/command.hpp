#pragma once
#include <span>
#include <string_view>

namespace plomira::release_tool {

// One sub-command of the maker's release tool: gets the arguments after its name, returns the exit
// status.
using CommandFn = int (*)(std::span<const std::string_view> args);

// Each command file registers itself at start-up:
//   const bool registered = register_command("check", "FEED_URL [...]", run_check);
bool register_command(std::string_view name, std::string_view usage, CommandFn fn);

}  // namespace plomira::release_tool
