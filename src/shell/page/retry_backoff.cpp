/*
 * Gives the wait before a retry: 2 s, doubled for each further failure, capped at 60 s.
 */
#include "shell/page/retry_backoff.hpp"

#include <algorithm>

namespace plomira::shell {

std::chrono::seconds retry_delay(int failures) {
  constexpr std::chrono::seconds first{2}, longest{60};
  std::chrono::seconds delay = first;
  // For example, 4 failures give 16 s and 6 give 60 s. A count of 1 or less gives 2 s. The loop
  // stops at the cap, so huge counts cannot overflow.
  for (int i = 1; i < failures && delay < longest; ++i) delay *= 2;
  return std::min(delay, longest);
}

}  // namespace plomira::shell
