#pragma once
#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace plomira::ports {

// The one precondition of a main-thread-only port, checked once in the port's public entries (which
// then call the backend's protected ones): stops the program, naming the entry, when it is called
// on another thread. On in every build, NDEBUG or not: a toolkit call from another thread corrupts
// the toolkit's state and fails later, far from its cause.
inline void require_main_thread(bool on_main_thread,
                                std::source_location entry = std::source_location::current()) {
  if (on_main_thread) [[likely]]
    return;
  std::fprintf(stderr, "plomira: called off the main thread: %s (%s:%u)\n", entry.function_name(),
               entry.file_name(), static_cast<unsigned>(entry.line()));
  std::abort();
}

}  // namespace plomira::ports
