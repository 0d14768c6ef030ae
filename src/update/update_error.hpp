#pragma once
#include <expected>
#include <string>

namespace plomira::update {

// The error value of every update operation: a kind for the caller to branch on, and a text.
struct UpdateError {
  enum class Kind {
    network,            // the request could not be made or answered with a failing status
    invalid_manifest,   // the feed's answer is no usable release manifest
    no_release,         // nothing fit was found at any address
    platform,           // the manifest has no archive for this platform
    config,             // the update settings or the installed location are unusable
    signature,          // the signature or public key is unusable or does not match
    io,                 // the file system refused an operation
    archive,            // the release archive could not be read
    permission_denied,  // the administrator step was not authorised or could not be asked for
    cancelled,          // the user dismissed the administrator prompt, or stopped the installer
  };
  Kind kind;
  std::string text;
};

template <class T>
using UpdateResult = std::expected<T, UpdateError>;

inline std::unexpected<UpdateError> update_error(UpdateError::Kind kind, std::string text) {
  return std::unexpected(UpdateError{kind, std::move(text)});
}

}  // namespace plomira::update
