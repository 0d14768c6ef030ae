/*
 * Turns the "updater" JSON object into UpdaterSettings, stopping at the first bad field with an
 * error of kind `config`. The helper member looks a key up under its camel-case name and an
 * optional dashed name, treats null as absent, and refuses a key given under both names.
 * read_switch builds on member and reads an absent switch as false. read_updater_settings reads
 * endpoints, pubkey, headers and the Windows install mode, then the three switches, and checks the
 * https rule last because that rule depends on the insecure-transport switch.
 */
#include "update/updater_settings.hpp"

#include <string>

#include <nlohmann/json.hpp>

namespace plomira::update {
namespace {

using json = nlohmann::json;

// Every refusal in this file goes through here, so each carries the kind `config`.
std::unexpected<UpdateError> config_error(std::string text) {
  return update_error(UpdateError::Kind::config, std::move(text));
}

// A key given in camel case or in its dashed lower-case form; null counts as absent.
std::expected<const json*, UpdateError> member(const json& object, std::string_view camel,
                                               std::string_view dashed = {}) {
  // Both names are scanned so that giving both is refused instead of one quietly winning:
  // {"dangerousAcceptInvalidCerts":true,"dangerous-accept-invalid-certs":false} fails with
  // "duplicate field `dangerousAcceptInvalidCerts`". The error always names the camel spelling.
  const json* found = nullptr;
  for (auto name : {camel, dashed}) {
    // The default empty dashed name means a key with one spelling is looked up only once.
    if (name.empty()) continue;
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) continue;
    if (found) return config_error("duplicate field `" + std::string(camel) + "`");
    found = &*it;
  }
  // A null pointer on success means missing or null; callers must tell that apart from an error.
  return found;
}

std::expected<bool, UpdateError> read_switch(const json& object, std::string_view camel,
                                             std::string_view dashed) {
  auto value = member(object, camel, dashed);
  if (!value) return std::unexpected(value.error());
  if (!*value) return false;
  if (!(*value)->is_boolean()) {
    return config_error("invalid type for `" + std::string(camel) + "`: expected a boolean");
  }
  return (*value)->get<bool>();
}

}  // namespace

UpdateResult<UpdaterSettings> read_updater_settings(const json& value) {
  if (!value.is_object()) return config_error("invalid type for updater settings: expected a map");
  UpdaterSettings settings;

  auto endpoints = member(value, "endpoints");
  if (!endpoints) return std::unexpected(endpoints.error());
  // "endpoints" is optional; when absent the list stays empty and the https check at the end has
  // nothing to refuse.
  if (*endpoints) {
    if (!(*endpoints)->is_array()) {
      return config_error("invalid type for `endpoints`: expected a sequence of URLs");
    }
    for (const auto& entry : **endpoints) {
      if (!entry.is_string()) {
        return config_error("invalid type for an entry of `endpoints`: expected a URL string");
      }
      // Entries keep their array order; the first one that fails to parse ends reading, with the
      // parser's text appended to the message.
      auto url = base::Url::parse(entry.get_ref<const std::string&>());
      if (!url) return config_error("invalid endpoint URL: " + url.error());
      settings.endpoints.push_back(std::move(*url));
    }
  }

  auto pubkey = member(value, "pubkey");
  if (!pubkey) return std::unexpected(pubkey.error());
  // pubkey is the only required field, and a null value counts as missing.
  if (!*pubkey) return config_error("missing field `pubkey`");
  if (!(*pubkey)->is_string()) return config_error("invalid type for `pubkey`: expected a string");
  settings.pubkey = (*pubkey)->get<std::string>();

  auto headers = member(value, "headers");
  if (!headers) return std::unexpected(headers.error());
  if (*headers) {
    if (!(*headers)->is_object()) return config_error("invalid type for `headers`: expected a map");
    // Headers are pushed in the JSON object's iteration order; a plain nlohmann::json object is a
    // sorted map, so names come out sorted.
    for (const auto& [name, header_value] : (*headers)->items()) {
      if (!header_value.is_string()) {
        return config_error("invalid type for header `" + name + "`: expected a string");
      }
      settings.headers.push_back({name, header_value.get<std::string>()});
    }
  }

  auto windows = member(value, "windows");
  if (!windows) return std::unexpected(windows.error());
  if (*windows) {
    if (!(*windows)->is_object()) return config_error("invalid type for `windows`: expected a map");
    // installMode has only its camel spelling. A non-string value gives a null get_ptr and falls
    // into the same unknown-variant error as an unknown string; absence keeps the default,
    // passive.
    auto mode = member(**windows, "installMode");
    if (!mode) return std::unexpected(mode.error());
    if (*mode) {
      const auto* text = (*mode)->get_ptr<const std::string*>();
      if (text && *text == "basicUi") {
        settings.windows_install_mode = WindowsInstallMode::basic_ui;
      } else if (text && *text == "quiet") {
        settings.windows_install_mode = WindowsInstallMode::quiet;
      } else if (text && *text == "passive") {
        settings.windows_install_mode = WindowsInstallMode::passive;
      } else {
        return config_error(
            "unknown variant for `installMode`: expected one of `basicUi`, `quiet`, `passive`");
      }
    }
  }

  // All three switches are read before any failure is reported. They are then checked in this
  // order, so when several are bad the insecure-transport switch's error is returned.
  auto insecure = read_switch(value, "dangerousInsecureTransportProtocol",
                              "dangerous-insecure-transport-protocol");
  auto invalid_certs =
      read_switch(value, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
  auto invalid_hostnames =
      read_switch(value, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames");
  for (const auto* result : {&insecure, &invalid_certs, &invalid_hostnames}) {
    if (!*result) return std::unexpected(result->error());
  }
  settings.dangerous_insecure_transport_protocol = *insecure;
  // The accept-invalid switches are inverted into the transport's verify flags, so an absent
  // switch leaves verification on.
  settings.transport.verify_certificates = !*invalid_certs;
  settings.transport.verify_host_names = !*invalid_hostnames;

  if (!settings.dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : settings.endpoints) {
      if (endpoint.scheme() != "https") {
        return config_error(
            "The configured updater endpoint must use a secure protocol like `https`.");
      }
    }
  }
  return settings;
}

}  // namespace plomira::update
