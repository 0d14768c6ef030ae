/*
 * Resolves named base directories the XDG way from an injected DirectoryEnvironment: its getenv,
 * user-dirs file text, executable directory and identifier. Lookups by name or number go through
 * the name table. Every result is a path, or an error text that names the directory. The helpers
 * chain: xdg falls back to HOME plus a fixed suffix, below and under_identifier append to a result
 * and pass an error through unchanged, and user_dir reads the user-dirs text before falling back.
 */
#include "shell/paths/path_directories.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/paths/path_ops.hpp"

namespace plomira::shell {
namespace {

// The table has one entry per directory. name_of dereferences its find result, so every
// BaseDirectory must appear here.
constexpr std::array<std::pair<BaseDirectory, std::string_view>, 23> kNames{{
    {BaseDirectory::audio, "Audio"},
    {BaseDirectory::cache, "Cache"},
    {BaseDirectory::config, "Config"},
    {BaseDirectory::data, "Data"},
    {BaseDirectory::local_data, "LocalData"},
    {BaseDirectory::document, "Document"},
    {BaseDirectory::download, "Download"},
    {BaseDirectory::picture, "Picture"},
    {BaseDirectory::public_share, "Public"},
    {BaseDirectory::video, "Video"},
    {BaseDirectory::resource, "Resource"},
    {BaseDirectory::temp, "Temp"},
    {BaseDirectory::app_config, "AppConfig"},
    {BaseDirectory::app_data, "AppData"},
    {BaseDirectory::app_local_data, "AppLocalData"},
    {BaseDirectory::app_cache, "AppCache"},
    {BaseDirectory::app_log, "AppLog"},
    {BaseDirectory::desktop, "Desktop"},
    {BaseDirectory::executable, "Executable"},
    {BaseDirectory::font, "Font"},
    {BaseDirectory::home, "Home"},
    {BaseDirectory::runtime, "Runtime"},
    {BaseDirectory::template_dir, "Template"},
}};

std::string_view name_of(BaseDirectory directory) {
  return std::ranges::find(kNames, directory, &std::pair<BaseDirectory, std::string_view>::first)
      ->second;
}

using Result = std::expected<std::string, std::string>;

Result missing(BaseDirectory directory) {
  return std::unexpected("this system has no " + std::string(name_of(directory)) + " directory");
}

// An absolute value of the variable; XDG says relative values are to be ignored.
std::optional<std::string> absolute_env(const DirectoryEnvironment& env, std::string_view name) {
  auto value = env.getenv(name);
  if (!value || !is_absolute_path(*value)) return std::nullopt;
  std::string path = normalize_path(*value);
  // After normalize_path a trailing slash is dropped, except for the root "/": "/home/u/" becomes
  // "/home/u".
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `base` with `/suffix` appended, or its error.
Result below(Result base, std::string_view suffix) {
  // An error is passed through untouched, so a missing HOME surfaces as the Home error.
  if (base) *base += "/" + std::string(suffix);
  return base;
}

Result home(const DirectoryEnvironment& env) {
  if (auto value = absolute_env(env, "HOME")) return *value;
  return missing(BaseDirectory::home);
}

Result xdg(const DirectoryEnvironment& env, std::string_view variable, std::string_view fallback) {
  if (auto value = absolute_env(env, variable)) return *value;
  // With the variable unset or relative, HOME plus the fallback is used. For example, HOME=/home/u
  // gives /home/u/.cache.
  return below(home(env), fallback);
}

// A directory from the user-dirs file: lines like XDG_MUSIC_DIR="$HOME/Music". "$HOME/" is the
// only expansion the format has; a value equal to the home directory means "not set".
Result user_dir(BaseDirectory directory, const DirectoryEnvironment& env, std::string_view key,
                std::string_view default_name) {
  // For the key MUSIC this matches lines starting XDG_MUSIC_DIR=" and ending in a quote.
  const std::string wanted = "XDG_" + std::string(key) + "_DIR=\"";
  std::string_view text = env.user_dirs_text;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.starts_with(wanted) || !line.ends_with('"')) continue;
    // The value is what lies between the opening and the closing quote.
    std::string_view value = line.substr(wanted.size(), line.size() - wanted.size() - 1);
    std::string path;
    if (value.starts_with("$HOME")) {
      auto h = home(env);
      if (!h) return h;
      // Only the five characters of "$HOME" are replaced: "$HOME/Music" becomes HOME plus
      // "/Music".
      path = *h + std::string(value.substr(5));
    } else if (is_absolute_path(value)) {
      path = std::string(value);
    } else {
      // A relative value is skipped, and a later matching line can still supply the directory.
      continue;
    }
    path = normalize_path(path);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    // A value equal to HOME means the directory is unset, and that reports it as missing without
    // using the default name.
    if (path == home(env).value_or("")) return missing(directory);
    return path;
  }
  // With no usable line, only Desktop falls back to a name under HOME. The other user directories
  // pass an empty default and are reported as missing.
  if (!default_name.empty()) return below(home(env), default_name);
  return missing(directory);
}

Result under_identifier(Result base, const DirectoryEnvironment& env) {
  return below(std::move(base), env.identifier);
}

}  // namespace

std::optional<BaseDirectory> base_directory_numbered(long long number) {
  // The number is cast straight to the enum, so 1 to 23 must be the enum's underlying values.
  if (number < 1 || number > 23) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

std::optional<BaseDirectory> base_directory_named(std::string_view name) {
  // The name must match the table exactly, including case: "home" finds nothing.
  const auto it =
      std::ranges::find(kNames, name, &std::pair<BaseDirectory, std::string_view>::second);
  if (it == kNames.end()) return std::nullopt;
  return it->first;
}

Result resolve_directory(BaseDirectory directory, const DirectoryEnvironment& env) {
  using enum BaseDirectory;
  switch (directory) {
    case home:
      // `using enum` puts the enumerator `home` in scope, so the helper function has to be
      // qualified.
      return shell::home(env);
    case cache:
      return xdg(env, "XDG_CACHE_HOME", ".cache");
    case config:
      return xdg(env, "XDG_CONFIG_HOME", ".config");
    case data:
    case local_data:
      // data and local_data resolve to the same path, and so do app_data and app_local_data below.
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
      // temp never fails: without an absolute TMPDIR it is /tmp.
      return std::string("/tmp");
    case resource:
      if (!is_absolute_path(env.executable_dir)) return missing(directory);
      // Resources is taken as a sibling of the executable's directory, joined and resolved by
      // resolve_paths.
      return resolve_paths(std::array<std::string, 2>{env.executable_dir, "../Resources"}, "/");
    case app_config:
      return under_identifier(xdg(env, "XDG_CONFIG_HOME", ".config"), env);
    case app_data:
    case app_local_data:
      return under_identifier(xdg(env, "XDG_DATA_HOME", ".local/share"), env);
    case app_cache:
      return under_identifier(xdg(env, "XDG_CACHE_HOME", ".cache"), env);
    case app_log:
      // Logs sit under the app's data directory: data home, then the identifier, then "logs".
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
  // Reached only for a value that is not one of the enumerators, such as a bad cast.
  return missing(directory);
}

}  // namespace plomira::shell
