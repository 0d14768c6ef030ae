#include "app/end_signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace plomira::app {
namespace {

// The write end of the pipe the handler wakes. A signal handler reaches nothing but static data,
// so this one value has to be static; it is set once, before the handlers exist.
std::atomic<int> signal_pipe_write{-1};

constexpr std::array kEndSignals = {SIGTERM, SIGINT, SIGHUP};

// Async-signal-safe: one non-blocking write. A full pipe already says that a signal came.
void on_end_signal(int /*signal*/) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = write(signal_pipe_write.load(), &byte, 1);
  errno = saved;
}

}  // namespace

std::expected<int, std::string> catch_end_signals() {
  if (signal_pipe_write.load() >= 0)
    return std::unexpected(std::string("the end signals are already caught"));
  int ends[2];
  // Close-on-exec: neither a relaunched program nor any helper inherits them.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    return std::unexpected(std::string("cannot make the signal pipe: ") + std::strerror(errno));
  signal_pipe_write.store(ends[1]);
  struct sigaction action = {};
  action.sa_handler = on_end_signal;
  // Restarted: a thread in a network call or a wait goes on as if nothing happened.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kEndSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndSignals) {
    if (sigaction(signal, &action, nullptr) != 0)
      return std::unexpected(std::string("cannot catch signal ") + std::to_string(signal) + ": " +
                             std::strerror(errno));
  }
  return ends[0];
}

bool end_signal_came(int end_signals) {
  pollfd watch{.fd = end_signals, .events = POLLIN, .revents = 0};
  return poll(&watch, 1, 0) == 1 && (watch.revents & POLLIN) != 0;
}

}  // namespace plomira::app
