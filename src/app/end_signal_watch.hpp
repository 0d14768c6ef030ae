#pragma once
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "ports/event_loop.hpp"

namespace plomira::app {

// A signal to end the program (see end_signals.hpp) asks the event loop to exit, as Quit does:
// also one that came before the watch began, which the loop takes as soon as it runs. One that
// comes once the loop has ended changes nothing, as the loop takes no requests then. A thread of
// its own waits for the signal, so no desktop has to; ending the watch ends that thread.
class EndSignalWatch {
 public:
  // Watches `end_signals` (readable once such a signal came) from now on; fails with the system's
  // reason.
  static std::expected<std::unique_ptr<EndSignalWatch>, std::string> start(
      int end_signals, std::shared_ptr<ports::EventLoop> loop);
  ~EndSignalWatch();
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;

 private:
  EndSignalWatch(int end_signals, int stop_read, int stop_write,
                 std::shared_ptr<ports::EventLoop> loop);
  void wait();

  int end_signals_;
  int stop_read_;
  int stop_write_;
  std::shared_ptr<ports::EventLoop> loop_;
  std::thread thread_;
};

}  // namespace plomira::app
