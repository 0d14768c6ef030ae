#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// BLAKE2b-512 (no key) over data given in pieces: what a prehashed ("ED") signature covers, so
// data that is not in memory as a whole can be checked piece by piece.
class Prehash {
 public:
  using Digest = std::array<std::uint8_t, 64>;
  Prehash();
  void update(std::span<const std::uint8_t> piece);
  Digest finish();

 private:
  alignas(64) std::array<std::byte, 384> state_;  // the hash library's state, kept opaque here
};

// A signature file and a public key, decoded, parsed and matched by key id: every check but the
// ones over the data. Keeps its own copies of what it needs from the two texts.
class PreparedSignature {
 public:
  static UpdateResult<PreparedSignature> prepare(std::string_view signature_text,
                                                 std::string_view public_key_text);

  // Whether the signature covers the data's BLAKE2b-512 digest ("ED") rather than the data
  // itself ("Ed"), which must then be at hand as a whole.
  bool prehashed() const { return prehashed_; }

  // The primary signature over `data` (either form; a prehashed one digests it first), then the
  // global signature over the trusted comment.
  UpdateResult<void> verify_data(std::span<const std::uint8_t> data) const;
  // The same for a prehashed signature, given the data's digest. Any other form fails.
  UpdateResult<void> verify_digest(const Prehash::Digest& digest) const;

 private:
  PreparedSignature() = default;
  UpdateResult<void> verify_message(std::span<const std::uint8_t> message) const;

  bool prehashed_ = false;
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> signature_{};
  std::string trusted_comment_;
  std::array<std::uint8_t, 64> global_signature_{};
};

// Proves that `data` was signed with the key of `public_key_text`. Both texts are base64 of the
// complete file the minisign tool writes (the release manifest's "signature", the configured
// public key). Accepts signatures over the data ("Ed") and over its BLAKE2b-512 digest ("ED"), and
// checks the trusted comment's global signature too. Pure computation, one pass over `data`.
UpdateResult<void> verify_update_signature(std::span<const std::uint8_t> data,
                                           std::string_view signature_text,
                                           std::string_view public_key_text);

}  // namespace plomira::update
