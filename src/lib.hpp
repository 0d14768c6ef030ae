#pragma once

namespace plomira {

// Starts the program: builds the application from its built-in settings and runs the event loop.
// Returns only after a fatal start-up failure has already ended the process.
void run();

}  // namespace plomira
