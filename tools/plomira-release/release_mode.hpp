#pragma once
#include <sys/types.h>

namespace plomira::release_tool {

// The mode a bundle entry gets in a release archive or a package, whatever the maker's umask or
// the tree's modes were: folders 0755, files 0755 when anyone may run them, else 0644. Nothing is
// writable by group or others and no set-id bit survives. The mode of a symbolic link means
// nothing; it gets 0777.
mode_t release_mode(mode_t st_mode);

}  // namespace plomira::release_tool
