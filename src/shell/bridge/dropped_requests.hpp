#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace plomira::shell {

// The command-scheme requests the bridge dropped without a reply (a wrong key), which the desktop
// glue keeps open: a dropped request looks to its sender as one that is never answered. The
// engine holds an open request with its whole body, which the page makes as large as it likes;
// so only a request whose body is at most kKeptBodyBytes is kept, only the last kAtMost of them,
// and none beyond the page that sent them. Every other one is ended at once as a failed load,
// which is no reply either. The rule only names requests by the glue's ids; the glue ends them.
class DroppedRequests {
 public:
  using Id = std::uint64_t;
  static constexpr std::size_t kAtMost = 8;
  static constexpr std::size_t kKeptBodyBytes = 4096;

  // A request was dropped; `body_over_limit` whether its body holds more than kKeptBodyBytes (the
  // glue looks no further than that). Gives the requests to end now: this one when its body is
  // larger, or else the oldest kept one beyond kAtMost.
  std::vector<Id> dropped(Id id, bool body_over_limit);

  // The page changed: every kept request is let go, and given here to be ended.
  std::vector<Id> page_replaced();

  std::size_t kept() const { return kept_.size(); }

 private:
  std::deque<Id> kept_;
};

}  // namespace plomira::shell
