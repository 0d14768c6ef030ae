/*
 * Copies the operating system's list of process arguments into a snapshot.
 */
#include "app/environment.hpp"

#include "ports/operating_system.hpp"

namespace plomira::app {

EnvironmentSnapshot snapshot_environment() { return {.args = ports::process_arguments()}; }

}  // namespace plomira::app
