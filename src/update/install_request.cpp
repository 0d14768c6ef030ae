#include "update/install_request.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/ascii.hpp"

namespace plomira::update {
namespace {

constexpr std::string_view header_start = "plomira-install 1 ";
// The start, two 20-digit numbers, a space and the line break.
constexpr std::size_t max_header_size = header_start.size() + 20 + 1 + 20 + 1;
// The archive is read in pieces of this size; its buffer grows geometrically with them.
constexpr std::size_t read_piece_size = 1 << 20;

std::unexpected<UpdateError> malformed(std::string text) {
  return update_error(UpdateError::Kind::archive, "malformed install request: " + std::move(text));
}

// Reads up to `size` bytes; fewer only at the end of the stream.
UpdateResult<std::size_t> read_fully(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, bytes + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return update_error(UpdateError::Kind::io, std::strerror(errno));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// A decimal count without sign or leading zeros.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0') ||
      !std::ranges::all_of(text, base::is_ascii_digit))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string install_request_header(std::size_t signature_size, std::size_t archive_size) {
  return std::string(header_start) + std::to_string(signature_size) + " " +
         std::to_string(archive_size) + "\n";
}

UpdateResult<InstallRequest> read_install_request(int fd, std::uint64_t max_archive_size) {
  // The header byte by byte, so that not a byte of the body is taken before its length is known.
  std::string header;
  while (true) {
    char c = 0;
    auto got = read_fully(fd, &c, 1);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) return malformed("the header line ends early");
    if (c == '\n') break;
    if (header.size() + 1 >= max_header_size) return malformed("the header line is too long");
    header += c;
  }
  if (!header.starts_with(header_start)) return malformed("unknown header");
  const std::string_view counts = std::string_view(header).substr(header_start.size());
  const auto space = counts.find(' ');
  if (space == std::string_view::npos) return malformed("the header holds one length");
  const auto signature_size = parse_count(counts.substr(0, space));
  const auto archive_size = parse_count(counts.substr(space + 1));
  if (!signature_size || !archive_size) return malformed("a length is no decimal count");
  if (*signature_size > kMaxSignatureTextSize) return malformed("the signature is too long");
  if (*archive_size > max_archive_size) return malformed("the archive is too large");

  InstallRequest request;
  request.signature.resize(static_cast<std::size_t>(*signature_size));
  auto got = read_fully(fd, request.signature.data(), request.signature.size());
  if (!got) return std::unexpected(got.error());
  if (*got != request.signature.size()) return malformed("the signature ends early");
  // The archive grows as its bytes arrive: a length that lies costs no more than what was sent.
  const auto archive_end = static_cast<std::size_t>(*archive_size);
  while (request.archive.size() < archive_end) {
    const std::size_t have = request.archive.size();
    const std::size_t piece = std::min(archive_end - have, read_piece_size);
    request.archive.resize(have + piece);
    got = read_fully(fd, request.archive.data() + have, piece);
    if (!got) return std::unexpected(got.error());
    if (*got != piece) return malformed("the archive ends early");
  }
  char extra = 0;
  got = read_fully(fd, &extra, 1);
  if (!got) return std::unexpected(got.error());
  if (*got != 0) return malformed("more follows the archive");
  return request;
}

}  // namespace plomira::update
