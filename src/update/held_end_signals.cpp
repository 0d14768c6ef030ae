/*
 * Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT on the calling thread for the object's lifetime and
 * restores the saved mask on destruction; arrived() checks the pending set, so the caller polls it
 * between steps.
 */
#include "update/held_end_signals.hpp"

#include <pthread.h>

#include <array>

namespace plomira::update {
namespace {

constexpr std::array held_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

HeldEndSignals::HeldEndSignals() {
  sigemptyset(&held_);
  for (const int signal : held_signals) sigaddset(&held_, signal);
  pthread_sigmask(SIG_BLOCK, &held_, &previous_);
}

HeldEndSignals::~HeldEndSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

bool HeldEndSignals::arrived() const {
  sigset_t pending{};
  // A failed query reads as no signal having arrived.
  if (sigpending(&pending) != 0) return false;
  for (const int signal : held_signals)
    if (sigismember(&pending, signal) == 1) return true;
  return false;
}

}  // namespace plomira::update
