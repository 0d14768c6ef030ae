#pragma once
#include <string>

#include "shell/bridge/table_module.hpp"

namespace plomira::shell {

// "plugin:path|...": base directories and operations on path texts. Nothing here reads or writes
// a file; the base directories are the operating system's (ports::user_folder).
class PathModule final : public TableModule {
 public:
  // `identifier` names the App* directories; `executable_dir` holds the running executable.
  PathModule(std::string identifier, std::string executable_dir);

 private:
  std::string identifier_;
  std::string executable_dir_;
};

}  // namespace plomira::shell
