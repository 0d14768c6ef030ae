/*
 * Flushes all C output streams and then exits without running cleanup handlers.
 */
#include "app/process_end.hpp"

#include <unistd.h>

#include <cstdio>

namespace plomira::app {

void end_process(int status) {
  // A null argument flushes every open output stream; _exit does not flush them, so buffered
  // output would otherwise be lost.
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace plomira::app
