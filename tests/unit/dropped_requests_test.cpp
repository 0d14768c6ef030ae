#include <gtest/gtest.h>

#include <vector>

#include "shell/bridge/dropped_requests.hpp"

namespace {

using plomira::shell::DroppedRequests;
using Ids = std::vector<DroppedRequests::Id>;

// A page with a wrong key keeps at most a few requests open, none with a body of any size, and
// none once it has gone.
TEST(DroppedRequests, KeepOnlyAFewSmallOnesAndNoneAfterThePage) {
  DroppedRequests dropped;
  EXPECT_EQ(dropped.dropped(0, true), Ids{0}) << "a large body is ended at once";
  for (DroppedRequests::Id id = 1; id <= DroppedRequests::kAtMost; ++id)
    EXPECT_EQ(dropped.dropped(id, false), Ids{}) << id;
  EXPECT_EQ(dropped.dropped(100, true), Ids{100});
  EXPECT_EQ(dropped.dropped(9, false), Ids{1}) << "the oldest goes";
  EXPECT_EQ(dropped.dropped(10, false), Ids{2});
  EXPECT_EQ(dropped.kept(), DroppedRequests::kAtMost);
  EXPECT_EQ(dropped.page_replaced(), (Ids{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(dropped.kept(), 0u);
  EXPECT_EQ(dropped.page_replaced(), Ids{});
}

}  // namespace
