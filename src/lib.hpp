#pragma once
#include "app/application.hpp"

namespace plomira {

// Starts the program: builds the application from its built-in settings and runs the event loop.
// Never returns: the process ends from inside (status 0 after the loop, 101 on a fatal start-up
// failure).
[[noreturn]] void run();

// The body of the update-check thread that the Ready step starts, detached: hands
// app::offer_update this program's steps (feed check, dialogs, installation, restart). Holds
// `app` until it ends.
void check_for_updates(app::AppHandle app);

}  // namespace plomira
