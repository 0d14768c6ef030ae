#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace plomira::ports {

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

// By number (1..23) or by name ("AppData", "Download", ...), and the name.
std::optional<BaseDirectory> base_directory_numbered(long long number);
std::optional<BaseDirectory> base_directory_named(std::string_view name);
std::string_view base_directory_name(BaseDirectory directory);

// Where `directory` lies for this user, after this operating system's rules; the App* directories
// are named by `identifier`, Resource is found from `executable_dir` (the directory holding the
// running executable). An error names a directory this system does not have. The
// operating-system backend the build compiles in defines it.
std::expected<std::string, std::string> user_folder(BaseDirectory directory,
                                                    const std::string& identifier,
                                                    const std::string& executable_dir);

// Where the program keeps what must outlive a run but is neither the user's data nor a cache (the
// rollout identifier): the user's state directory, under `identifier`. No page can ask for it. An
// error names a directory this system does not have.
std::expected<std::string, std::string> app_state_folder(const std::string& identifier);

}  // namespace plomira::ports
