/*
 * Checks that the window's page policy refuses every listed page request (another window, saving a
 * response, a download) and reloads a page after each listed way its process can end.
 */
#include "shell/window/page_policy.hpp"

#include <gtest/gtest.h>

namespace plomira::shell {
namespace {

TEST(PagePolicy, NothingOpensAnotherWindowAndNothingIsSaved) {
  for (const PageAsk ask : {PageAsk::open_window, PageAsk::save_response, PageAsk::download})
    EXPECT_FALSE(page_may(ask)) << static_cast<int>(ask);
}

TEST(PagePolicy, APageWhoseProcessEndedIsLoadedAgainWhyeverItEnded) {
  for (const PageProcessEnd end :
       {PageProcessEnd::crashed, PageProcessEnd::exceeded_memory, PageProcessEnd::ended_by_program})
    EXPECT_TRUE(reload_after(end)) << static_cast<int>(end);
}

}  // namespace
}  // namespace plomira::shell
