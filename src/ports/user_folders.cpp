/*
 * Converts BaseDirectory values to and from the numbers and names pages send. A number is checked
 * against the range 1..23 and cast; names come from one table searched linearly both ways.
 */
#include "ports/user_folders.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace plomira::ports {
namespace {

// Every BaseDirectory value has one row, so base_directory_name's find always hits; some names
// differ from the enumerators, as "Public" for public_share.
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

}  // namespace

std::optional<BaseDirectory> base_directory_numbered(long long number) {
  // The cast holds because the enumerators run 1 to 23 without gaps: 14 gives app_data, 0 or 24
  // gives none.
  if (number < 1 || number > 23) return std::nullopt;
  return static_cast<BaseDirectory>(number);
}

// Exact, case-sensitive match: "AppData" is found, "appdata" is not.
std::optional<BaseDirectory> base_directory_named(std::string_view name) {
  const auto it =
      std::ranges::find(kNames, name, &std::pair<BaseDirectory, std::string_view>::second);
  if (it == kNames.end()) return std::nullopt;
  return it->first;
}

std::string_view base_directory_name(BaseDirectory directory) {
  return std::ranges::find(kNames, directory, &std::pair<BaseDirectory, std::string_view>::first)
      ->second;
}

}  // namespace plomira::ports
