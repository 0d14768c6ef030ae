#pragma once
#include <filesystem>

#include "update/update_error.hpp"

namespace plomira::update {

// Whether only the administrator can change what the absolute `path` names, so that root may run
// or read it: the file (or folder) itself and every folder above it belong to root, none is a
// symbolic link, and none may be written by its group or others. A world-writable folder with the
// sticky bit (/tmp) counts as root's: nobody else may rename or remove what root owns in it. A
// refusal (kind `config`) names the first path that fails and why.
UpdateResult<void> check_only_root_can_change(const std::filesystem::path& path);

}  // namespace plomira::update
