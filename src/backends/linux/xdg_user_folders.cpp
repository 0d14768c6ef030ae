/*
 * Resolves the user's directories from a DirectoryEnvironment by the XDG rules: an absolute
 * variable wins, otherwise a path under HOME, and the media folders come from the user-dirs text.
 * The ports entry points build that environment from the process and read user-dirs.dirs from the
 * resolved config directory first, so resolving config itself never needs that text. Errors travel
 * as strings through below and under_identifier unchanged.
 */
#include "backends/linux/xdg_user_folders.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/path_ops.hpp"

namespace plomira::backends::linux {
namespace {

using Result = std::expected<std::string, std::string>;

Result missing(ports::BaseDirectory directory) {
  return std::unexpected("this system has no " + std::string(base_directory_name(directory)) +
                         " directory");
}

// An absolute value of the variable; XDG says relative values are to be ignored.
std::optional<std::string> absolute_env(const DirectoryEnvironment& env, std::string_view name) {
  auto value = env.getenv(name);
  // A relative or unset value counts as absent, so the caller falls back to its default under
  // HOME.
  if (!value || !base::is_absolute_path(*value)) return std::nullopt;
  std::string path = base::normalize_path(*value);
  // Trims one trailing slash but keeps the root: "/home/u/" gives "/home/u", while "/" stays "/".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `base` with `/suffix` appended, or its error.
Result below(Result base, std::string_view suffix) {
  // An error passes through untouched, so a missing HOME surfaces as the home error for every
  // directory built on it.
  if (base) *base += "/" + std::string(suffix);
  return base;
}

Result home(const DirectoryEnvironment& env) {
  if (auto value = absolute_env(env, "HOME")) return *value;
  return missing(ports::BaseDirectory::home);
}

Result xdg(const DirectoryEnvironment& env, std::string_view variable, std::string_view fallback) {
  if (auto value = absolute_env(env, variable)) return *value;
  return below(home(env), fallback);
}

// A directory from the user-dirs file: lines like XDG_MUSIC_DIR="$HOME/Music". "$HOME/" is the
// only expansion the format has; a value equal to the home directory means "not set".
Result user_dir(ports::BaseDirectory directory, const DirectoryEnvironment& env,
                std::string_view key, std::string_view default_name) {
  const std::string wanted = "XDG_" + std::string(key) + "_DIR=\"";
  std::string_view text = env.user_dirs_text;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; an empty rest ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only lines of the exact form XDG_<key>_DIR="..." with a closing quote count; any other line
    // is skipped.
    if (!line.starts_with(wanted) || !line.ends_with('"')) continue;
    // Strips the prefix and the closing quote: XDG_MUSIC_DIR="$HOME/Music" leaves $HOME/Music.
    std::string_view value = line.substr(wanted.size(), line.size() - wanted.size() - 1);
    std::string path;
    if (value.starts_with("$HOME")) {
      auto h = home(env);
      if (!h) return h;
      // Appends what follows "$HOME": with HOME=/home/u, "$HOME/Music" becomes "/home/u/Music".
      path = *h + std::string(value.substr(5));
    } else if (base::is_absolute_path(value)) {
      path = std::string(value);
    } else {
      // A relative value is skipped and the search goes on, so a later line for the same key can
      // still answer.
      continue;
    }
    path = base::normalize_path(path);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // A value resolving to HOME itself, such as "$HOME/", means the folder is not set.
    if (path == home(env).value_or("")) return missing(directory);
    return path;
  }
  // Only the desktop has a default name; the other user folders are errors when the file names
  // none.
  if (!default_name.empty()) return below(home(env), default_name);
  return missing(directory);
}

Result under_identifier(Result base, const DirectoryEnvironment& env) {
  return below(std::move(base), env.identifier);
}

}  // namespace

Result resolve_directory(ports::BaseDirectory directory, const DirectoryEnvironment& env) {
  using enum ports::BaseDirectory;
  switch (directory) {
    case home:
      return backends::linux::home(env);
    case cache:
      return xdg(env, "XDG_CACHE_HOME", ".cache");
    case config:
      return xdg(env, "XDG_CONFIG_HOME", ".config");
    case data:
    case local_data:
      return xdg(env, "XDG_DATA_HOME", ".local/share");
    case executable:
      return xdg(env, "XDG_BIN_HOME", ".local/bin");
    case font:
      return below(xdg(env, "XDG_DATA_HOME", ".local/share"), "fonts");
    case runtime:
      if (auto value = absolute_env(env, "XDG_RUNTIME_DIR")) return *value;
      return missing(directory);
    case temp:
      if (auto value = absolute_env(env, "TMPDIR")) return *value;
      // Unlike the others, temp never fails: /tmp is used when TMPDIR is unset or relative.
      return std::string("/tmp");
    case resource:
      // Needs an absolute executable directory, which resolve_paths then combines with
      // ../Resources.
      if (!base::is_absolute_path(env.executable_dir)) return missing(directory);
      return base::resolve_paths(std::array<std::string, 2>{env.executable_dir, "../Resources"},
                                 "/");
    case app_config:
      return under_identifier(xdg(env, "XDG_CONFIG_HOME", ".config"), env);
    case app_data:
    case app_local_data:
      return under_identifier(xdg(env, "XDG_DATA_HOME", ".local/share"), env);
    case app_cache:
      return under_identifier(xdg(env, "XDG_CACHE_HOME", ".cache"), env);
    case app_log:
      return below(under_identifier(xdg(env, "XDG_DATA_HOME", ".local/share"), env), "logs");
    case desktop:
      return user_dir(directory, env, "DESKTOP", "Desktop");
    case document:
      return user_dir(directory, env, "DOCUMENTS", "");
    case download:
      return user_dir(directory, env, "DOWNLOAD", "");
    case audio:
      return user_dir(directory, env, "MUSIC", "");
    case picture:
      return user_dir(directory, env, "PICTURES", "");
    case video:
      return user_dir(directory, env, "VIDEOS", "");
    case public_share:
      return user_dir(directory, env, "PUBLICSHARE", "");
    case template_dir:
      return user_dir(directory, env, "TEMPLATES", "");
  }
  // Reached only for a value outside the listed enumerators.
  return missing(directory);
}

Result resolve_app_state_directory(const DirectoryEnvironment& env) {
  return under_identifier(xdg(env, "XDG_STATE_HOME", ".local/state"), env);
}

}  // namespace plomira::backends::linux

namespace plomira::ports {
namespace {

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Small enough that a file of the wrong kind cannot make us read much.
constexpr std::size_t kUserDirsLimit = 64 * 1024;

std::string user_dirs_text(const backends::linux::DirectoryEnvironment& env) {
  const auto config = backends::linux::resolve_directory(ports::BaseDirectory::config, env);
  if (!config) return {};
  // Reads at most kUserDirsLimit bytes; a missing file leaves the stream failed, gcount zero and
  // the text empty.
  std::ifstream in(*config + "/user-dirs.dirs", std::ios::binary);
  std::string text(kUserDirsLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

std::expected<std::string, std::string> user_folder(ports::BaseDirectory directory,
                                                    const std::string& identifier,
                                                    const std::string& executable_dir) {
  // The user-dirs text is filled afterwards, since reading it resolves config from this same
  // environment, which needs no such text.
  backends::linux::DirectoryEnvironment env{process_env, "", executable_dir, identifier};
  env.user_dirs_text = user_dirs_text(env);
  return backends::linux::resolve_directory(directory, env);
}

std::expected<std::string, std::string> app_state_folder(const std::string& identifier) {
  // The state directory needs neither the user-dirs text nor the executable directory.
  return backends::linux::resolve_app_state_directory({process_env, "", "", identifier});
}

}  // namespace plomira::ports
