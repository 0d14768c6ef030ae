#include "shell/window/open_windows.hpp"

#include <algorithm>

namespace plomira::shell {

void OpenWindows::opened(std::string label) {
  if (!contains(label)) labels_.push_back(std::move(label));
}

void OpenWindows::closed(std::string_view label) {
  // A label that is not open (a second report of the same end) changes nothing.
  if (std::erase(labels_, label) == 0) return;
  if (labels_.empty() && !closing_all_ && last_closed_) last_closed_();
}

bool OpenWindows::contains(std::string_view label) const {
  return std::ranges::find(labels_, label) != labels_.end();
}

}  // namespace plomira::shell
