#pragma once
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/url.hpp"
#include "update/http_header.hpp"
#include "update/transport_settings.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

enum class WindowsInstallMode { basic_ui, quiet, passive };

// The update facility's settings: its "updater" entry of the facility settings, read once when the
// application is built.
struct UpdaterSettings {
  std::vector<base::Url> endpoints;  // feed addresses, in their order
  std::string pubkey;                // base64 text of the minisign public-key file
  HttpHeaders headers;               // extra request headers for the feed and the download
  bool dangerous_insecure_transport_protocol = false;
  WindowsInstallMode windows_install_mode = WindowsInstallMode::passive;
  // Certificate and host-name checks come from the "dangerous..." keys; time-out and proxy have no
  // key and stay unset unless the program sets them.
  TransportSettings transport;
};

// Reads the "updater" JSON object. Keys: "endpoints" (array of URL texts), "pubkey" (string,
// required), "headers" (object of strings), "windows": {"installMode": "basicUi" | "quiet" |
// "passive"}, and the switches "dangerousInsecureTransportProtocol",
// "dangerousAcceptInvalidCerts", "dangerousAcceptInvalidHostnames" (each also in its dashed
// lower-case form). Unless the insecure-transport switch is on, every endpoint must be `https`.
// Fails with kind `config`.
UpdateResult<UpdaterSettings> read_updater_settings(const nlohmann::json& value);

}  // namespace plomira::update
