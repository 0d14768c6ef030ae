#include "app/environment.hpp"

#include "ports/operating_system.hpp"

namespace plomira::app {

EnvironmentSnapshot snapshot_environment() { return {.args = platform::process_arguments()}; }

}  // namespace plomira::app
