#pragma once
#include <string>
#include <vector>

namespace plomira::app {

// The process's command-line arguments as received (the program path first). The program never
// reads them; a relaunch hands all but the first on unchanged.
struct EnvironmentSnapshot {
  std::vector<std::string> args;
};

// The arguments of this process, as the operating system tells them (the program takes no options,
// so main never looks at argv).
EnvironmentSnapshot snapshot_environment();

}  // namespace plomira::app
