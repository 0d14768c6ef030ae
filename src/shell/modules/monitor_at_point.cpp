/*
 * Walks the monitors in the order given and returns a copy of the first whose rectangle holds the
 * point; an empty span, or a point off every monitor, gives no value.
 */
#include "shell/modules/monitor_at_point.hpp"

namespace plomira::shell {

std::optional<ports::MonitorInfo> monitor_at_point(std::span<const ports::MonitorInfo> monitors,
                                                   double x, double y) {
  for (const ports::MonitorInfo& monitor : monitors) {
    const double left = monitor.position.x, top = monitor.position.y;
    // Example: a monitor at x 0 and 1920 wide holds x 1919.5 but not x 1920, which belongs to a
    // monitor starting at 1920.
    if (x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height)
      return monitor;
  }
  return std::nullopt;
}

}  // namespace plomira::shell
