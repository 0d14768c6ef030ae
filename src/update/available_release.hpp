#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/url.hpp"
#include "ports/main_thread_runner.hpp"
#include "update/http_header.hpp"
#include "update/rollout_bucket.hpp"
#include "update/transport_settings.hpp"

namespace plomira::update {

// A newer release the feed offered, with everything the download and the installation need.
struct AvailableRelease {
  std::string version;                  // printed without a leading "v", for the question
  std::optional<std::string> pub_date;  // as the manifest wrote it
  std::optional<std::string> notes;
  base::Url download_url;           // the archive for this platform
  std::string signature;            // base64 text of the archive's minisign signature, unchanged
  unsigned rollout = kFullRollout;  // the manifest's percentage of installations offered it now

  // Copied from the UpdateChecker.
  HttpHeaders headers;          // extra request headers for the download
  TransportSettings transport;  // certificate and host-name checks, time-out, proxy, extra trust
  std::string pubkey;           // base64 text of the minisign public-key file
  std::filesystem::path bundle_path;  // the installation target
  std::string bundle_type;  // its kind word: the package's copy gets a package (download_url)
  std::shared_ptr<ports::MainThreadRunner> main_thread;  // for the privileged installation
};

}  // namespace plomira::update
