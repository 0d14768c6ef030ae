#pragma once
#include <string_view>

namespace plomira::app {

// The status of every fatal start-up failure.
inline constexpr int fatal_status = 101;

// Writes one line to standard error and ends the process with the fatal status.
[[noreturn]] void fail_fatally(std::string_view message);

}  // namespace plomira::app
