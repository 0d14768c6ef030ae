#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "base/url.hpp"

namespace plomira::update {

// How an update request reaches the server: shared by the feed request and the download.
struct TransportSettings {
  bool verify_certificates = true;  // off only through "dangerousAcceptInvalidCerts"
  bool verify_host_names = true;    // off only through "dangerousAcceptInvalidHostnames"
  std::optional<std::chrono::milliseconds> timeout;  // bounds the whole request when present
  std::optional<base::Url> proxy;                    // every request goes through it when present
  bool no_proxy = false;  // no proxy at all, not even from the environment; wins over `proxy`
  // PEM certificates trusted besides the system store: the build's test CA in test and demo
  // builds, a maker's --cacert in the release tool; empty in production.
  std::string extra_trust_pem;
};

}  // namespace plomira::update
