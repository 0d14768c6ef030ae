#pragma once
#include <source_location>

namespace plomira::backends::gtk {

// The main thread is the one that owns GLib's default main context. The event loop claims the
// context when it is made and holds it until it goes, so this answers the same outside the loop
// (start-up, the Exit step) as inside it. Any thread may ask.
bool is_main_thread();

// Stops the program, naming the caller, when called on any other thread. Every public entry of the
// GTK classes begins with it, except the few that other threads are meant to use.
void assert_main_thread(std::source_location caller = std::source_location::current());

// Holds GLib's default main context for the thread that makes it. gtk_main and the loops it runs
// take the context again (the owner may), and other threads still queue sources into it; they
// only can no longer run it, which no thread of this program does.
class MainThreadClaim {
 public:
  MainThreadClaim();
  ~MainThreadClaim();
  MainThreadClaim(const MainThreadClaim&) = delete;
  MainThreadClaim& operator=(const MainThreadClaim&) = delete;
};

}  // namespace plomira::backends::gtk
