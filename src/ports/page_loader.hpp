#pragma once
#include <string>

namespace plomira::ports {

// Opens an address in the main window's web view, as a top-level load. Main thread only.
class PageLoader {
 public:
  virtual ~PageLoader() = default;
  // Nothing happens when the web view no longer exists.
  virtual void load(const std::string& address) = 0;
};

}  // namespace plomira::ports
