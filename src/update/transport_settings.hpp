#pragma once
#include <chrono>
#include <optional>

#include "update/url.hpp"

namespace plomira::update {

// How an update request reaches the server: shared by the feed request and the download.
struct TransportSettings {
  bool verify_certificates = true;  // off only through "dangerousAcceptInvalidCerts"
  bool verify_host_names = true;    // off only through "dangerousAcceptInvalidHostnames"
  std::optional<std::chrono::milliseconds> timeout;  // bounds the whole request when present
  std::optional<Url> proxy;                          // every request goes through it when present
  bool no_proxy = false;  // no proxy at all, not even from the environment; wins over `proxy`
};

}  // namespace plomira::update
