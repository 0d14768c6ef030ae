#pragma once
#include <expected>
#include <string>

namespace plomira::app {

// SIGTERM (the session, `kill`), SIGINT and SIGHUP (a terminal) end the program as Quit does,
// whenever they come. From the first line of the program on, such a signal only marks the end as
// asked for: the event loop stops when it runs or as soon as it starts, and the Exit step that
// follows runs as after Quit. One that comes during the Exit step changes nothing, so a relaunch
// in progress still happens and the status stays 0. The default action would end the process on
// the spot with status 143 (SIGTERM) and lose that relaunch.
//
// Installs the handlers for the rest of the process's life and gives a file descriptor that is
// readable, and stays readable, once such a signal has come. Once per process; fails with the
// system's reason.
std::expected<int, std::string> catch_end_signals();

// Whether such a signal has come: `end_signals` readable, without taking anything from it.
bool end_signal_came(int end_signals);

}  // namespace plomira::app
