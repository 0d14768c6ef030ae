// The modes a release archive and a package give bundle entries: never writable by group or
// others, whatever tree the maker packed.
#include "release_mode.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace plomira::release_tool {
namespace {

TEST(ReleaseModeTest, FoldersAndRunnableFilesGet0755OtherFiles0644) {
  struct Case {
    mode_t st_mode;
    mode_t expected;
  };
  const Case cases[] = {
      {S_IFDIR | 0777, 0755},  {S_IFDIR | 0700, 0755},  {S_IFDIR | 0555, 0755},
      {S_IFDIR | 02775, 0755}, {S_IFREG | 0777, 0755},  {S_IFREG | 0775, 0755},
      {S_IFREG | 0700, 0755},  {S_IFREG | 0001, 0755},  {S_IFREG | 04755, 0755},
      {S_IFREG | 0666, 0644},  {S_IFREG | 0664, 0644},  {S_IFREG | 0600, 0644},
      {S_IFREG | 0000, 0644},  {S_IFREG | 02666, 0644}, {S_IFLNK | 0777, 0777},
  };
  for (const auto& [st_mode, expected] : cases)
    EXPECT_EQ(release_mode(st_mode), expected) << std::oct << st_mode;
}

}  // namespace
}  // namespace plomira::release_tool
