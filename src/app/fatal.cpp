/*
 * Writes one line to standard error and then ends the process.
 */
#include "app/fatal.hpp"

#include <cstdio>

#include "app/process_end.hpp"

namespace plomira::app {

void fail_fatally(std::string_view message) {
  // The precision form prints exactly size() bytes, so the view needs no terminating null.
  std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
  end_process(fatal_status);
}

}  // namespace plomira::app
