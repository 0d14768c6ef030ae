#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace plomira::shell {

// Why a top-level page did not load, as the window tells the user.
enum class FailureCause {
  no_network,     // the computer has no network
  unreachable,    // the host did not answer: name not found, refused, timed out
  not_safe,       // the connection's certificate does not check out
  being_updated,  // the planner's host answered 502, 503 or 504
};

// A failed load of the main frame as the engine reports it: its error domain and code (the GLib
// error-quark names and enum values), or kHttpStatusDomain and the status the host answered the
// main document with. `text` is the engine's own description; outside input.
struct LoadFailure {
  std::string domain;
  int code = 0;
  std::string text;
};

// The domain of a failure that is an HTTP status of the main document rather than an engine error.
inline constexpr std::string_view kHttpStatusDomain = "plomira-http-status";

// The engine's error domains and the codes this mapping names (GIO, GLib TLS, WebKit). The GTK
// layer checks these values against the toolkit's headers at compile time.
namespace engine_errors {
inline constexpr std::string_view kIoDomain = "g-io-error-quark";
inline constexpr int kIoCancelled = 19;  // G_IO_ERROR_CANCELLED
inline constexpr std::string_view kTlsDomain = "g-tls-error-quark";
inline constexpr int kTlsBadCertificate = 2;  // G_TLS_ERROR_BAD_CERTIFICATE
inline constexpr std::string_view kNetworkDomain = "WebKitNetworkError";
inline constexpr int kNetworkCancelled = 302;         // WEBKIT_NETWORK_ERROR_CANCELLED
inline constexpr int kNetworkUnknownProtocol = 301;   // WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL
inline constexpr int kNetworkFileDoesNotExist = 303;  // WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST
inline constexpr std::string_view kPolicyDomain = "WebKitPolicyError";
inline constexpr std::string_view kPluginDomain = "WebKitPluginError";
inline constexpr std::string_view kDownloadDomain = "WebKitDownloadError";
}  // namespace engine_errors

// The cause the window shows for `failure`, or nothing when it is no failure of reaching the page:
// a load the user or the program stopped or replaced (cancelled, turned into a download, refused
// by a policy), an address the engine cannot open at all, or an HTTP status other than 502-504.
// A failure to connect reads as "no network" while the system reports no network.
std::optional<FailureCause> failure_cause(const LoadFailure& failure, bool network_available);

// Whether `failure` is a load the engine or the program cancelled (another load took its place).
bool is_cancellation(const LoadFailure& failure);

}  // namespace plomira::shell
