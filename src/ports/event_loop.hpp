#pragma once

namespace plomira::ports {

// The application's event loop as the core sees it.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual bool is_main_thread() const = 0;
  // Asks the loop to stop, from any thread. The code travels with the request but the loop always
  // ends with status 0. False when the loop no longer takes requests.
  virtual bool post_exit_request(int code) = 0;
  // Main thread only, once the loop has ended: releases every window, web view and other native
  // resource the shell holds.
  virtual void release_native_resources() = 0;
};

}  // namespace plomira::ports
