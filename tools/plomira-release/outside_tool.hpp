#pragma once
// Runs the Debian tools the deb command builds on (dpkg-deb, dpkg-shlibdeps, strip, ...), found
// through the command search path, with no shell between.
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace plomira::release_tool {

struct OutsideTool {
  std::filesystem::path directory;  // where it runs; empty: here
  std::filesystem::path output;     // a file its standard output goes to; empty: ours
};

// Runs arguments[0] with `arguments`; its standard error is ours. Empty when it ended with status
// 0, else the reason ("dpkg-deb ended with status 2").
std::string run_outside_tool(std::span<const std::string> arguments, const OutsideTool& how = {});

// Runs it and returns what it wrote on its standard output, less the final line break.
std::expected<std::string, std::string> outside_tool_output(std::span<const std::string> arguments,
                                                            const OutsideTool& how = {});

}  // namespace plomira::release_tool
