/*
 * Runs the four steps in order, stopping at the first present one that takes the key.
 */
#include "shell/menu/key_press_route.hpp"

namespace plomira::shell {

bool route_key_press(const KeyPressSteps& steps) {
  for (const auto* step : {&steps.page, &steps.menu_shortcut, &steps.open_menu_bar, &steps.window})
    if (*step && (*step)()) return true;
  return false;
}

}  // namespace plomira::shell
