#pragma once

namespace plomira::app {

// Ends the process with `status` at once, without running static destructors or atexit handlers.
//
// The update-check thread is detached and may at this moment be inside a network call or waiting
// for a dialog answer; it uses the application handle, curl's global state and the standard
// streams. A normal return from main would destroy static objects under its feet and could crash
// or hang instead of ending with the intended status. Everything this program must persist is
// written by the web engine's own process or flushed below, so nothing is lost by skipping them.
[[noreturn]] void end_process(int status);

}  // namespace plomira::app
