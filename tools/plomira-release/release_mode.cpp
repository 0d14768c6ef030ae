/*
 * Maps a stat mode to the fixed permission bits release entries carry.
 */
#include "release_mode.hpp"

#include <sys/stat.h>

namespace plomira::release_tool {

mode_t release_mode(mode_t st_mode) {
  if (S_ISLNK(st_mode)) return 0777;
  return S_ISDIR(st_mode) || (st_mode & 0111) != 0 ? 0755 : 0644;
}

}  // namespace plomira::release_tool
