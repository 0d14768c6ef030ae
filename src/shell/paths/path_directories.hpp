#pragma once
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::shell {

// The base directories a page may ask for, with the numbers pages send for them.
enum class BaseDirectory {
  audio = 1,
  cache = 2,
  config = 3,
  data = 4,
  local_data = 5,
  document = 6,
  download = 7,
  picture = 8,
  public_share = 9,
  video = 10,
  resource = 11,
  temp = 12,
  app_config = 13,
  app_data = 14,
  app_local_data = 15,
  app_cache = 16,
  app_log = 17,
  desktop = 18,
  executable = 19,
  font = 20,
  home = 21,
  runtime = 22,
  template_dir = 23,
};

// By number (1..23) or by name ("AppData", "Download", ...).
std::optional<BaseDirectory> base_directory_numbered(long long number);
std::optional<BaseDirectory> base_directory_named(std::string_view name);

// What the directories are made of: the environment, the user's XDG user-dirs file (its text, or
// empty when there is none), the directory holding the running executable, and the application
// identifier under which the App* directories live.
struct DirectoryEnvironment {
  std::function<std::optional<std::string>(std::string_view)> getenv;
  std::string user_dirs_text;
  std::string executable_dir;
  std::string identifier;
};

// The directory after the XDG base-directory rules. An error names a directory this system does
// not have (no home, no runtime directory, no configured user directory).
std::expected<std::string, std::string> resolve_directory(BaseDirectory directory,
                                                          const DirectoryEnvironment& env);

}  // namespace plomira::shell
