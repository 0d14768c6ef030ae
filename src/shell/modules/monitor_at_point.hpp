#pragma once
#include <optional>
#include <span>

#include "ports/window_queries.hpp"

namespace plomira::shell {

// The monitor whose area holds the point (x, y), both in physical pixels of the desktop: the
// first in the desktop's order when areas overlap. A monitor holds its top and left edges, not its
// bottom and right ones, so a point on the seam between two belongs to one of them only.
std::optional<ports::MonitorInfo> monitor_at_point(std::span<const ports::MonitorInfo> monitors,
                                                   double x, double y);

}  // namespace plomira::shell
