#pragma once
#include <signal.h>

namespace plomira::update {

// Holds back the signals that end a process from a terminal or a session (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) while root writes beside the bundle: one that arrives stays pending and
// `arrived` says so, so that the work stops at its next step and removes its folder; when the hold
// ends the signal takes effect as it would have (a default action ends the process then). For a
// process of one thread, the installer: the hold is this thread's signal mask.
class HeldEndSignals {
 public:
  HeldEndSignals();
  ~HeldEndSignals();
  HeldEndSignals(const HeldEndSignals&) = delete;
  HeldEndSignals& operator=(const HeldEndSignals&) = delete;

  // Whether one of the held signals came since the hold began.
  bool arrived() const;

 private:
  sigset_t held_{};
  sigset_t previous_{};
};

}  // namespace plomira::update
