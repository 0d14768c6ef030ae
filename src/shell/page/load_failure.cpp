#include "shell/page/load_failure.hpp"

namespace plomira::shell {

std::optional<FailureCause> failure_cause(const LoadFailure& failure, bool network_available) {
  namespace e = engine_errors;
  const std::string_view domain = failure.domain;
  const int code = failure.code;
  if (domain == kHttpStatusDomain) {
    if (code == 502 || code == 503 || code == 504) return FailureCause::being_updated;
    return std::nullopt;
  }
  if (domain == e::kTlsDomain) return FailureCause::not_safe;
  // Loads that were stopped, replaced, turned into a download or handed elsewhere on purpose.
  if (domain == e::kPolicyDomain || domain == e::kPluginDomain || domain == e::kDownloadDomain)
    return std::nullopt;
  if (domain == e::kNetworkDomain &&
      (code == e::kNetworkCancelled || code == e::kNetworkUnknownProtocol ||
       code == e::kNetworkFileDoesNotExist)) {
    return std::nullopt;
  }
  if (domain == e::kIoDomain && code == e::kIoCancelled) return std::nullopt;
  // Everything else is the network's: resolver, socket, proxy, HTTP transport and unknown domains
  // alike. The engine's own text is never what the user sees instead.
  return network_available ? FailureCause::unreachable : FailureCause::no_network;
}

bool is_cancellation(const LoadFailure& failure) {
  namespace e = engine_errors;
  return (failure.domain == e::kNetworkDomain && failure.code == e::kNetworkCancelled) ||
         (failure.domain == e::kIoDomain && failure.code == e::kIoCancelled);
}

}  // namespace plomira::shell
