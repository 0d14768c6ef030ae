/*
 * Every page ask is refused and every process end leads to a reload; the returns after each switch
 * cover values outside the enumerators.
 */
#include "shell/window/page_policy.hpp"

namespace plomira::shell {

bool page_may(PageAsk ask) {
  switch (ask) {
    case PageAsk::open_window:
    case PageAsk::save_response:
    case PageAsk::download:
      return false;
  }
  return false;
}

bool reload_after(PageProcessEnd end) {
  switch (end) {
    case PageProcessEnd::crashed:
    case PageProcessEnd::exceeded_memory:
    case PageProcessEnd::ended_by_program:
      return true;
  }
  return true;
}

}  // namespace plomira::shell
