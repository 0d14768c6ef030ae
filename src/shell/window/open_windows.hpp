#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plomira::shell {

// Which windows are open, by label, and the program's end when the last one goes: closing the
// main window quits. Once the loop has ended, the windows taken down with it raise nothing more.
// Main thread only.
class OpenWindows {
 public:
  // `last_closed` asks the loop to exit.
  explicit OpenWindows(std::function<void()> last_closed) : last_closed_(std::move(last_closed)) {}

  void opened(std::string label);
  // A window is gone (destroyed, not only asked to close).
  void closed(std::string_view label);
  // The loop has ended and takes every window down: no exit request from here on.
  void closing_all() { closing_all_ = true; }

  bool contains(std::string_view label) const;
  const std::vector<std::string>& labels() const { return labels_; }

 private:
  std::vector<std::string> labels_;
  std::function<void()> last_closed_;
  bool closing_all_ = false;
};

}  // namespace plomira::shell
