#include "update/held_end_signals.hpp"

#include <pthread.h>

namespace plomira::update {

HeldEndSignals::HeldEndSignals() {
  sigemptyset(&held_);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held_, signal);
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

HeldEndSignals::~HeldEndSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool HeldEndSignals::arrived() const {
  sigset_t pending{};
  if (sigpending(&pending) != 0) return false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

}  // namespace plomira::update
