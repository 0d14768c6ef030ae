#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "update/update_error.hpp"

namespace plomira::update {

// Texts of the verification failures, exactly as they reach the log.
inline constexpr std::string_view kInvalidMinisignEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kUnsupportedSignatureAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kSignatureFromDifferentKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kSignatureVerificationFailed =
    "The signature verification failed";

// Proves that `data` was signed with the key of `public_key_text`. Both texts are base64 of the
// complete file the minisign tool writes (the release manifest's "signature", the configured
// public key). Accepts signatures over the data ("Ed") and over its BLAKE2b-512 digest ("ED"), and
// checks the trusted comment's global signature too. Pure computation, one pass over `data`.
UpdateResult<void> verify_update_signature(std::span<const std::uint8_t> data,
                                           std::string_view signature_text,
                                           std::string_view public_key_text);

}  // namespace plomira::update
