#pragma once
#include <string_view>

namespace plomira::release_tool {

// What a build fixes about the Debian package the deb command makes (the PLOMIRA_DEB_* CMake
// settings). Empty maintainer and homepage take defaults from the build's origin.
struct PackageSettings {
  std::string_view maintainer;   // "Name <address>"
  std::string_view homepage;     // an http or https URL
  std::string_view summary;      // one line
  std::string_view description;  // one paragraph
};

const PackageSettings& package_settings();

}  // namespace plomira::release_tool
