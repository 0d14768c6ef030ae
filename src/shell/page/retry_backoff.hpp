#pragma once
#include <chrono>

namespace plomira::shell {

// How long to wait before retrying a page after `failures` failed loads in a row (1 or more):
// 2 s, then twice as long each time, never more than 60 s.
std::chrono::seconds retry_delay(int failures);

}  // namespace plomira::shell
