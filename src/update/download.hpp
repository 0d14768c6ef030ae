#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "update/available_release.hpp"
#include "update/update_error.hpp"

namespace plomira::update {

// The largest archive the updater takes. The archive is held in memory until it is installed, so
// a server that announces or sends more than this must not be able to exhaust it.
inline constexpr std::uint64_t kMaxDownloadSize = std::uint64_t{1} << 30;  // 1 GiB

// Called for each piece of the body, just before it is kept: the piece's length and the length
// the response announced (unknown without a usable "Content-Length").
using DownloadProgress =
    std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
// Called once when the whole body has arrived, before its signature is checked.
using DownloadFinished = std::function<void()>;

// Fetches the release archive into memory and verifies its signature against the release's public
// key. Returns the verified bytes; on any failure nothing is kept. Blocks the calling thread, on
// which the callbacks also run. Nothing is written to disk.
UpdateResult<std::vector<std::uint8_t>> download_update(const AvailableRelease& release,
                                                        const DownloadProgress& on_progress,
                                                        const DownloadFinished& on_downloaded);

// The same with another size limit, so the limit itself can be tested without a gigabyte.
UpdateResult<std::vector<std::uint8_t>> download_update_with_limit(
    const AvailableRelease& release, std::uint64_t max_size, const DownloadProgress& on_progress,
    const DownloadFinished& on_downloaded);

}  // namespace plomira::update
