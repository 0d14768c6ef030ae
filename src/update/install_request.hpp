#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "update/update_error.hpp"

namespace plomira::update {

// What the unprivileged program hands the installer over its standard input: one header line
// "plomira-install 1 SIGNATURE_LENGTH ARCHIVE_LENGTH\n" (decimal byte counts, no leading zeros),
// then exactly that many bytes of signature text, then of archive, then the end of the stream.
// The lengths come first, so the reader knows every bound before it takes a byte of the body.
struct InstallRequest {
  std::string signature;  // base64 text of the minisign signature file, as the feed gave it
  std::vector<std::byte> archive;
};

// A signature text is a few hundred bytes; anything near this is no signature.
inline constexpr std::size_t kMaxSignatureTextSize = 64 * 1024;

// The header line for a signature and an archive of these sizes.
std::string install_request_header(std::size_t signature_size, std::size_t archive_size);

// Reads one request from `fd` to its end: refused (kind `archive`) when the header is malformed, a
// length is over its bound (`max_archive_size` for the archive), the stream ends early or goes on
// after the archive; kind `io` when reading fails.
UpdateResult<InstallRequest> read_install_request(int fd, std::uint64_t max_archive_size);

}  // namespace plomira::update
