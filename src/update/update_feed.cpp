#include "update/update_feed.hpp"

#include "base/percent_encoding.hpp"
#include "update/content_length.hpp"
#include "update/http_client.hpp"
#include "update/json_document.hpp"
#include "update/release_manifest.hpp"
#include "update/rollout_bucket.hpp"

namespace plomira::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// What one feed address gave.
struct Answer {
  enum class Outcome { no_response, skipped, nothing, body } outcome;
  UpdateError error;  // for no_response
  std::string body;   // for body
};

// One GET with its own client. Errors that end the whole check come back as the unexpected value.
UpdateResult<Answer> ask(const std::string& url, const HttpHeaders& headers,
                         const TransportSettings& transport) {
  auto client = HttpClient::create(transport);
  if (!client) return std::unexpected(client.error());
  std::optional<int> status;
  std::string body;
  bool too_large = false;
  auto head = client->get(
      {url, headers, RedirectPolicy::https_only},
      [&](const HttpResponseHead& head) {
        status = head.status;
        // Only a success other than 204 has a body worth reading.
        if (head.status < 200 || head.status >= 300 || head.status == 204) return false;
        if (const auto* value = find_header(head.headers, "content-length")) {
          if (const auto length = parse_content_length(*value);
              length && *length > kMaxFeedBodySize)
            too_large = true;
        }
        return !too_large;
      },
      [&](std::span<const char> piece) {
        if (piece.size() > kMaxFeedBodySize - body.size()) {
          too_large = true;
          return false;
        }
        body.append(piece.data(), piece.size());
        return true;
      });
  if (too_large) {
    return update_error(UpdateError::Kind::network,
                        "The update feed's answer is larger than the limit of " +
                            std::to_string(kMaxFeedBodySize) + " bytes");
  }
  if (!head) {
    if (status) return std::unexpected(head.error());  // the body could not be read
    return Answer{Answer::Outcome::no_response, head.error(), {}};
  }
  if (head->status == 204) return Answer{Answer::Outcome::nothing, {}, {}};
  if (head->status < 200 || head->status >= 300) return Answer{Answer::Outcome::skipped, {}, {}};
  return Answer{Answer::Outcome::body, {}, std::move(body)};
}

}  // namespace

std::string feed_request_text(const base::Url& endpoint, const UpdateChecker& checker) {
  const std::string version =
      base::percent_encode(checker.current_version.to_string(), base::EncodeSet::version);
  std::string text = endpoint.href();
  const std::pair<std::string_view, std::string_view> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", version},
      {"%7B%7Btarget%7D%7D", checker.os},
      {"%7B%7Barch%7D%7D", checker.arch},
      {"%7B%7Bbundle_type%7D%7D", checker.bundle_type},
      {"{{current_version}}", version},
      {"{{target}}", checker.os},
      {"{{arch}}", checker.arch},
      {"{{bundle_type}}", checker.bundle_type},
  };
  for (auto [placeholder, value] : replacements) replace_all(text, placeholder, value);
  return text;
}

UpdateResult<std::optional<AvailableRelease>> check_update_feed(const UpdateChecker& checker) {
  const HttpHeaders headers = with_default_header(checker.headers, "accept", "application/json");
  for (const auto& header : headers) {
    if (!is_valid_header(header)) {
      return update_error(UpdateError::Kind::network, "invalid HTTP header `" + header.name + "`");
    }
  }
  std::optional<UpdateError> remembered;
  std::optional<ReleaseManifest> manifest;

  for (const auto& endpoint : checker.endpoints) {
    auto url = base::Url::parse(feed_request_text(endpoint, checker));
    if (!url) return update_error(UpdateError::Kind::network, url.error());
    auto answer = ask(url->href(), headers, checker.transport);
    if (!answer) return std::unexpected(answer.error());
    switch (answer->outcome) {
      case Answer::Outcome::no_response:
        remembered = std::move(answer->error);
        continue;
      case Answer::Outcome::skipped:
        continue;
      case Answer::Outcome::nothing:
        return std::nullopt;
      case Answer::Outcome::body:
        break;
    }
    auto document = parse_json_document(answer->body);
    if (!document) {
      return update_error(UpdateError::Kind::network,
                          "error decoding response body: " + document.error());
    }
    auto read = read_release_manifest(*document);
    if (!read) {
      remembered = UpdateError{UpdateError::Kind::invalid_manifest, std::move(read.error())};
      continue;
    }
    remembered.reset();
    manifest = std::move(*read);
    break;
  }

  if (remembered) return std::unexpected(std::move(*remembered));
  if (!manifest) {
    return update_error(UpdateError::Kind::no_release,
                        "Could not fetch a valid release JSON from the remote");
  }
  // No downgrades: only a higher version is newer. The archive is selected either way, so a
  // manifest without this platform fails the check even when it offers nothing newer.
  const bool newer = base::is_newer_version(manifest->version, checker.current_version);
  // The package's copy takes a package or nothing: a manifest without one (also the flat shape,
  // whose one file is a bundle archive) offers it nothing.
  const bool package_copy = checker.bundle_type == kPackageKindWord;
  if (package_copy && !manifest->platforms) return std::nullopt;
  auto archive = select_release_archive(*manifest, checker.platform_keys());
  if (!archive && package_copy) return std::nullopt;
  if (!archive) return update_error(UpdateError::Kind::platform, archive.error());
  if (!newer) return std::nullopt;
  // A release held back from this installation is, to it, nothing newer: nothing is asked or
  // fetched, and the next check decides again. The identifier is only read (or made) when the
  // answer depends on it.
  const std::string version = manifest->version.to_string();
  if (checker.installation_id && manifest->rollout < kFullRollout) {
    if (manifest->rollout == 0 ||
        !rollout_offers(rollout_bucket(checker.installation_id(), version), manifest->rollout)) {
      return std::nullopt;
    }
  }

  return AvailableRelease{
      .version = version,
      .pub_date = manifest->pub_date,
      .notes = manifest->notes,
      .download_url = std::move(archive->url),
      .signature = std::move(archive->signature),
      .rollout = manifest->rollout,
      .headers = checker.headers,
      .transport = checker.transport,
      .pubkey = checker.pubkey,
      .bundle_path = checker.bundle_path,
      .bundle_type = checker.bundle_type,
      .main_thread = checker.main_thread,
  };
}

}  // namespace plomira::update
