#include "shell/menu/key_press_route.hpp"

#include <gtest/gtest.h>

#include <string>

namespace plomira::shell {
namespace {

// Which steps take the key ("p" page, "m" menu shortcut, "b" menu-bar key, "w" window), and the
// steps the key went through, in order.
TEST(KeyPressRoute, ThePageDecidesFirstThenTheMenuThenTheMenuBarKeyThenTheWindow) {
  const struct {
    std::string takers;
    std::string visited;
    bool taken;
  } cases[] = {
      {"pmbw", "p", true},  // the page keeps Control+C even though Copy's shortcut is Control+C
      {"mbw", "pm", true}, {"bw", "pmb", true}, {"w", "pmbw", true}, {"", "pmbw", false},
  };
  for (const auto& c : cases) {
    std::string visited;
    const auto step = [&](char name) {
      return [&visited, &c, name] {
        visited += name;
        return c.takers.find(name) != std::string::npos;
      };
    };
    const bool taken = route_key_press({.page = step('p'),
                                        .menu_shortcut = step('m'),
                                        .open_menu_bar = step('b'),
                                        .window = step('w')});
    EXPECT_EQ(visited, c.visited) << c.takers;
    EXPECT_EQ(taken, c.taken) << c.takers;
  }
}

TEST(KeyPressRoute, AMissingStepIsSkipped) {
  std::string visited;
  const bool taken = route_key_press({.page =
                                          [&] {
                                            visited += 'p';
                                            return false;
                                          },
                                      .menu_shortcut = nullptr,
                                      .open_menu_bar = nullptr,
                                      .window =
                                          [&] {
                                            visited += 'w';
                                            return true;
                                          }});
  EXPECT_TRUE(taken);
  EXPECT_EQ(visited, "pw");
}

}  // namespace
}  // namespace plomira::shell
