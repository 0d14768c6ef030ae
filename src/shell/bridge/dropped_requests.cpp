/*
 * Chooses which dropped requests to end: an oversized body is ended at once, while smaller ones
 * queue oldest first.
 */
#include "shell/bridge/dropped_requests.hpp"

#include <utility>

namespace plomira::shell {

std::vector<DroppedRequests::Id> DroppedRequests::dropped(Id id, bool body_over_limit) {
  if (body_over_limit) return {id};
  kept_.push_back(id);
  // With kAtMost 8, the ninth kept id gives back the first, and the queue stays at 8.
  if (kept_.size() <= kAtMost) return {};
  const Id oldest = kept_.front();
  kept_.pop_front();
  return {oldest};
}

std::vector<DroppedRequests::Id> DroppedRequests::page_replaced() {
  std::vector<Id> all(kept_.begin(), kept_.end());
  kept_.clear();
  return all;
}

}  // namespace plomira::shell
