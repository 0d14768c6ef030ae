#pragma once
#include <string_view>

namespace plomira::config {

// What a build fixes about the program: the only seam between production, demo and test builds.
// Each executable carries its own definition (generated from the CMake cache); nothing is read at
// run time.
struct BuildSettings {
  std::string_view origin;        // the maker's origin, scheme://host[:port]
  std::string_view identifier;    // empty: derived from the origin's host
  std::string_view version;       // the program's version text
  std::string_view pubkey;        // base64 text of the minisign public-key file
  std::string_view extra_ca_pem;  // PEM trusted besides the system store; empty in production
  std::string_view feed_url;      // empty: origin + "/downloads/updates/latest.json"
};

const BuildSettings& build_settings();

}  // namespace plomira::config
