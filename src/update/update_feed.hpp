#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "update/available_release.hpp"
#include "update/update_checker.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// A release manifest is a few KiB; a feed answer larger than this is refused unread.
inline constexpr std::uint64_t kMaxFeedBodySize = std::uint64_t{16} << 20;  // 16 MiB

// The text requested for one feed address: its serialised form with the placeholders
// {{current_version}}, {{target}}, {{arch}} and {{bundle_type}} (also in their percent-encoded
// path form) replaced, the version percent-encoded so that "+" and non-printable bytes survive.
std::string feed_request_text(const base::Url& endpoint, const UpdateChecker& checker);

// Asks the feed addresses in order, one new HTTP client each, and decides. The result is a newer
// release with an archive for this platform, nothing (no newer release, one whose rollout does not
// reach this installation yet, the server answered 204, or for the package's copy a manifest
// without a package for it), or the error. An answer whose body passes kMaxFeedBodySize ends the
// check with an error, as an unreadable body does. Blocks the calling thread (the update-check
// thread) until decided.
UpdateResult<std::optional<AvailableRelease>> check_update_feed(const UpdateChecker& checker);

}  // namespace plomira::update
