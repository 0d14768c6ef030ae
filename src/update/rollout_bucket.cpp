/*
 * Computes an installation's rollout bucket from a SHA-256 hash and compares it with a manifest's
 * rollout share.
 */
#include "update/rollout_bucket.hpp"

#include <sodium.h>

#include <string>

namespace plomira::update {

unsigned rollout_bucket(std::string_view installation_id, std::string_view version) {
  std::string text;
  text.reserve(installation_id.size() + 1 + version.size());
  // The '/' keeps id and version apart in the hashed text.
  text.append(installation_id).append("/").append(version);
  unsigned char digest[crypto_hash_sha256_BYTES];
  // libsodium has one SHA-256 implementation, chosen at build time: it needs no sodium_init.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  const std::uint32_t first = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                              (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
  // For example, a first word of 101 gives bucket 1.
  return static_cast<unsigned>(first % 100);
}

// Bucket 99 is offered at rollout 100; no bucket is offered at rollout 0.
bool rollout_offers(unsigned bucket, unsigned rollout) { return bucket < rollout; }

}  // namespace plomira::update
