#pragma once
#include <cstdint>
#include <string_view>

namespace plomira::update {

// The share of installations a release is offered to when its manifest names none.
inline constexpr unsigned kFullRollout = 100;

// Where this installation stands for this release, 0..99: the first four bytes of SHA-256 of
// "<installation id>/<version>", read big-endian, modulo 100. The version is part of the text so
// that each release draws its early group anew.
unsigned rollout_bucket(std::string_view installation_id, std::string_view version);

// A release reaches this installation exactly when its bucket lies below the manifest's rollout
// percentage: 0 halts it everywhere, 100 offers it to all.
bool rollout_offers(unsigned bucket, unsigned rollout);

}  // namespace plomira::update
