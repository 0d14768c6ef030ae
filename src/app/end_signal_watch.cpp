#include "app/end_signal_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace plomira::app {

std::expected<std::unique_ptr<EndSignalWatch>, std::string> EndSignalWatch::start(
    int end_signals, std::shared_ptr<ports::EventLoop> loop) {
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0)
    return std::unexpected(std::string("cannot make the watch's pipe: ") + std::strerror(errno));
  try {
    return std::unique_ptr<EndSignalWatch>(
        new EndSignalWatch(end_signals, stop[0], stop[1], std::move(loop)));
  } catch (const std::system_error& error) {
    close(stop[0]);
    close(stop[1]);
    return std::unexpected(std::string("cannot start the end-signal watch: ") + error.what());
  }
}

EndSignalWatch::EndSignalWatch(int end_signals, int stop_read, int stop_write,
                               std::shared_ptr<ports::EventLoop> loop)
    : end_signals_(end_signals),
      stop_read_(stop_read),
      stop_write_(stop_write),
      loop_(std::move(loop)),
      thread_([this] { wait(); }) {}

EndSignalWatch::~EndSignalWatch() {
  const char byte = 1;
  // Only fails when the thread is gone already; the join below then returns at once.
  [[maybe_unused]] const auto written = write(stop_write_, &byte, 1);
  thread_.join();
  close(stop_read_);
  close(stop_write_);
}

void EndSignalWatch::wait() {
  pthread_setname_np(pthread_self(), "plomira-signals");
  pollfd watched[2] = {{.fd = end_signals_, .events = POLLIN, .revents = 0},
                       {.fd = stop_read_, .events = POLLIN, .revents = 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    // The signal's byte stays in the pipe: it goes on saying that a signal came.
    if (watched[0].revents & POLLIN) {
      loop_->post_exit_request(0);
      return;
    }
    if (watched[0].revents != 0) return;  // the pipe is broken: nothing can come any more
  }
}

}  // namespace plomira::app
