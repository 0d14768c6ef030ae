#include "update/download.hpp"

#include <string>

#include "update/content_length.hpp"
#include "update/http_client.hpp"
#include "update/minisign.hpp"

namespace plomira::update {
namespace {

using Kind = UpdateError::Kind;

constexpr std::string_view kArchiveMediaType = "application/octet-stream";

std::string status_failure(int status) {
  std::string text = "Download request failed with status: `" + std::to_string(status);
  if (const auto reason = standard_reason_phrase(status); !reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text + "`";
}

std::string too_large(std::uint64_t max_size) {
  return "The update archive is larger than the limit of " + std::to_string(max_size) + " bytes";
}

// Room for the whole body before the first piece, so appending never copies what arrived: growth
// by doubling would briefly hold the old and the new block, near twice the archive. A length the
// response announces is exact (the transport fails a body that ends short and stops at the
// announced end); without one, the limit itself is set aside. That is address space only: pages
// are touched as pieces arrive. If the system refuses the address space, the buffer grows as it
// goes.
void reserve_for_body(std::vector<std::uint8_t>& buffer,
                      std::optional<std::uint64_t> content_length, std::uint64_t max_size) {
  try {
    buffer.reserve(static_cast<std::size_t>(content_length.value_or(max_size)));
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
    // No room set aside: the buffer grows as the pieces arrive.
  }
}

}  // namespace

UpdateResult<std::vector<std::uint8_t>> download_update(const AvailableRelease& release,
                                                        const DownloadProgress& on_progress,
                                                        const DownloadFinished& on_downloaded) {
  return download_update_with_limit(release, kMaxDownloadSize, on_progress, on_downloaded);
}

UpdateResult<std::vector<std::uint8_t>> download_update_with_limit(
    const AvailableRelease& release, std::uint64_t max_size, const DownloadProgress& on_progress,
    const DownloadFinished& on_downloaded) {
  auto client = HttpClient::create(release.transport);
  if (!client) return std::unexpected(client.error());

  HttpRequest request{
      .url = release.download_url.href(),
      .headers = with_default_header(release.headers, "accept", kArchiveMediaType),
      // The archive's integrity rests on its signature, not on the transport.
      .redirects = RedirectPolicy::http_or_https,
  };

  std::optional<UpdateError> refused;  // why the body was left unread or cut short
  std::optional<std::uint64_t> content_length;
  // The archive stays in memory until it is installed, so it must not cost twice its size: the
  // buffer never reallocates once the head is known (see reserve_for_body).
  std::vector<std::uint8_t> buffer;

  const HeadHandler on_head = [&](const HttpResponseHead& head) {
    if (head.status < 200 || head.status > 299) {
      refused = UpdateError{Kind::network, status_failure(head.status)};
      return false;
    }
    if (const auto* value = find_header(head.headers, "content-length")) {
      content_length = parse_content_length(*value);
    }
    if (content_length && *content_length > max_size) {
      refused = UpdateError{Kind::network, too_large(max_size)};
      return false;
    }
    reserve_for_body(buffer, content_length, max_size);
    return true;
  };
  const BodyHandler on_body = [&](std::span<const char> piece) {
    if (piece.size() > max_size - buffer.size()) {
      refused = UpdateError{Kind::network, too_large(max_size)};
      return false;
    }
    if (on_progress) on_progress(piece.size(), content_length);
    buffer.insert(buffer.end(), piece.begin(), piece.end());
    return true;
  };

  const auto response = client->get(request, on_head, on_body);
  if (refused) return std::unexpected(std::move(*refused));
  if (!response) return std::unexpected(response.error());

  if (on_downloaded) on_downloaded();

  if (auto verified = verify_update_signature(buffer, release.signature, release.pubkey);
      !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return buffer;
}

}  // namespace plomira::update
