#include "shell/modules/monitor_at_point.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace plomira::shell {
namespace {

ports::MonitorInfo monitor(std::string name, std::int32_t x, std::int32_t y, std::uint32_t width,
                           std::uint32_t height) {
  return {.name = std::move(name),
          .size = {width, height},
          .position = {x, y},
          .work_area_size = {width, height},
          .work_area_position = {x, y},
          .scale_factor = 1.0};
}

// A 4K monitor with a smaller one to its right and one to its left, higher up, as a desktop with
// three screens lays them out: positions may be negative.
const std::vector<ports::MonitorInfo> kDesk{
    monitor("centre", 0, 0, 3840, 2160),
    monitor("right", 3840, 0, 1920, 1080),
    monitor("left", -1920, -200, 1920, 1080),
};

TEST(MonitorAtPoint, TheMonitorHoldsItsTopLeftEdgesButNotItsBottomRightOnes) {
  const struct {
    double x, y;
    std::optional<std::string> expected;
  } cases[] = {
      {0, 0, "centre"},           {3839.5, 2159.5, "centre"},
      {3840, 0, "right"},  // the seam belongs to the monitor it starts
      {5759, 1079, "right"},      {5760, 10, std::nullopt},  // past the right one's right edge
      {4000, 1080, std::nullopt},  // below the right one, beside the centre one
      {-1, -1, "left"},           {-1920, -200, "left"},
      {-1921, 0, std::nullopt},   {10, 2160, std::nullopt},
      {-10, 900, std::nullopt},  // below the left one
  };
  for (const auto& c : cases) {
    const auto found = monitor_at_point(kDesk, c.x, c.y);
    EXPECT_EQ(found ? found->name : std::nullopt, c.expected) << c.x << "," << c.y;
  }
}

TEST(MonitorAtPoint, MirroredMonitorsGiveTheFirstAndNoMonitorsGiveNothing) {
  const std::vector<ports::MonitorInfo> mirrored{monitor("built-in", 0, 0, 1920, 1080),
                                                 monitor("projector", 0, 0, 1920, 1080)};
  EXPECT_EQ(monitor_at_point(mirrored, 100, 100)->name, "built-in");
  EXPECT_FALSE(monitor_at_point({}, 0, 0));
}

}  // namespace
}  // namespace plomira::shell
