/*
 * Verifies minisign signatures with libsodium. The configured key and the release's signature
 * arrive as base64 of whole minisign files: each is decoded, checked to be UTF-8, and cut into
 * fixed lines whose base64 holds a two-byte algorithm tag, an eight-byte key id and the key or
 * signature bytes. prepare parses both files, refuses a key-id mismatch and copies what the checks
 * need. verify_message then checks the primary signature over the data, or over its BLAKE2b-512
 * digest from Prehash, and after it the global signature over the signature bytes and the trusted
 * comment.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"

namespace plomira::update {
namespace {

using Kind = UpdateError::Kind;

constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

using KeyId = std::array<std::uint8_t, 8>;
using Ed25519Signature = std::array<std::uint8_t, crypto_sign_BYTES>;

struct PublicKey {
  KeyId key_id;
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

// trusted_comment is a view into the decoded file, which prepare holds only in a local, so prepare
// copies it into its own string before that text goes away.
struct Signature {
  bool prehashed;  // "ED": signs the BLAKE2b-512 digest of the data rather than the data
  KeyId key_id;
  Ed25519Signature signature;
  std::string_view trusted_comment;  // points into the decoded signature file
  Ed25519Signature global_signature;
};

std::unexpected<UpdateError> signature_error(std::string_view text) {
  return update_error(Kind::signature, std::string(text));
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    std::size_t extra;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the first continuation byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      // After E0 the first continuation byte must be at least A0, which rules out overlong
      // three-byte forms; after ED it may be at most 9F, which rules out the surrogates.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      // After F0 the floor of 90 rules out overlong four-byte forms; after F4 the ceiling of 8F
      // keeps the code point at or below U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // F5 to FF, and continuation bytes 80 to BF standing where a lead byte should be, start
      // nothing.
      return false;
    }
    // The lead needs `extra` bytes after it: lead E2 with 3 bytes left from i passes (3 > 2), with
    // 2 left it fails. This also keeps the reads below inside the span.
    if (bytes.size() - i <= extra) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    // Only the first continuation byte has a narrowed range; the rest need just the 10xxxxxx form.
    for (std::size_t k = 2; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The text of a minisign file from its base64 form: the configured key and the manifest's
// signature both carry the whole file that way.
UpdateResult<std::string> decode_file_text(std::string_view base64_text) {
  auto bytes = base::decode_base64(base64_text);
  if (!bytes) return update_error(Kind::signature, std::move(bytes.error()));
  if (!is_utf8(*bytes)) {
    return update_error(
        Kind::signature,
        "The base64 text \"" + std::string(base64_text) +
            "\" could not be decoded to UTF-8 text. It must be the content of the release's "
            "signature file as a string.");
  }
  return std::string(bytes->begin(), bytes->end());
}

// Line `number` (1-based) of a minisign file. Lines end at a line feed; a carriage return just
// before it belongs to the line end. Lines past the ones a file needs are never looked at.
std::optional<std::string_view> line_of(std::string_view text, int number) {
  // Skips number - 1 lines; a text with too few line feeds yields nothing.
  for (int n = 1; n < number; ++n) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  const auto end = text.find('\n');
  // A last line without a line feed is returned as it stands.
  if (end == std::string_view::npos) return text;
  auto line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// A base64 line of a minisign file that must decode to exactly N bytes.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> fixed_bytes(std::optional<std::string_view> line) {
  if (!line) return std::nullopt;
  auto bytes = base::decode_base64(*line);
  // A wrong decoded length, such as 41 bytes for a key line, is refused like bad base64.
  if (!bytes || bytes->size() != N) return std::nullopt;
  std::array<std::uint8_t, N> out;
  std::ranges::copy(*bytes, out.begin());
  return out;
}

// "Ed" marks a signature over the data itself, "ED" one over its BLAKE2b-512 digest; the key line
// uses the same tag.
bool is_ed25519(std::uint8_t first, std::uint8_t second) {
  return first == 'E' && (second == 'd' || second == 'D');
}

UpdateResult<PublicKey> parse_public_key(std::string_view text) {
  // Line 1 is the untrusted comment, never examined.
  const auto key_line = fixed_bytes<42>(line_of(text, 2));
  if (!key_line) return signature_error(kInvalidMinisignEncoding);
  const auto& b = *key_line;
  if (!is_ed25519(b[0], b[1])) return signature_error(kUnsupportedSignatureAlgorithm);
  PublicKey key;
  std::copy(b.begin() + 2, b.begin() + 10, key.key_id.begin());
  std::copy(b.begin() + 10, b.end(), key.key.begin());
  return key;
}

UpdateResult<Signature> parse_signature(std::string_view text) {
  // Every line is checked for its form before the algorithm is looked at.
  const auto signature_line = fixed_bytes<74>(line_of(text, 2));
  const auto comment_line = line_of(text, 3);
  const auto global_line = fixed_bytes<64>(line_of(text, 4));
  if (!signature_line || !comment_line || !comment_line->starts_with(kTrustedCommentPrefix) ||
      !global_line) {
    return signature_error(kInvalidMinisignEncoding);
  }
  const auto& b = *signature_line;
  if (!is_ed25519(b[0], b[1])) return signature_error(kUnsupportedSignatureAlgorithm);
  Signature signature;
  signature.prehashed = b[1] == 'D';
  std::copy(b.begin() + 2, b.begin() + 10, signature.key_id.begin());
  std::copy(b.begin() + 10, b.end(), signature.signature.begin());
  signature.trusted_comment = comment_line->substr(kTrustedCommentPrefix.size());
  signature.global_signature = *global_line;
  return signature;
}

}  // namespace

Prehash::Prehash() {
  // The static_asserts make the build fail if libsodium's state ever outgrows or out-aligns the
  // opaque buffer.
  static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
  static_assert(alignof(crypto_generichash_state) <= 64);  // state_ is aligned to 64
  // A null key of length 0 makes the hash unkeyed; BYTES_MAX gives the 64-byte digest an "ED"
  // signature covers.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void Prehash::update(std::span<const std::uint8_t> piece) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                            piece.data(), piece.size());
}

Prehash::Digest Prehash::finish() {
  static_assert(std::tuple_size_v<Digest> == crypto_generichash_BYTES_MAX);
  Digest digest;
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                           digest.data(), digest.size());
  return digest;
}

UpdateResult<PreparedSignature> PreparedSignature::prepare(std::string_view signature_text,
                                                           std::string_view public_key_text) {
  // sodium_init returns a negative value only when the library cannot start; 0 and 1 both mean it
  // is ready.
  if (sodium_init() < 0) return signature_error(kSignatureVerificationFailed);

  const auto key_text = decode_file_text(public_key_text);
  if (!key_text) return std::unexpected(key_text.error());
  const auto key = parse_public_key(*key_text);
  if (!key) return std::unexpected(key.error());

  const auto signature_file = decode_file_text(signature_text);
  if (!signature_file) return std::unexpected(signature_file.error());
  const auto signature = parse_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());

  // A key-id mismatch is refused before any cryptography, with its own message.
  if (signature->key_id != key->key_id) return signature_error(kSignatureFromDifferentKey);

  PreparedSignature prepared;
  prepared.prehashed_ = signature->prehashed;
  prepared.public_key_ = key->key;
  prepared.signature_ = signature->signature;
  prepared.trusted_comment_ = signature->trusted_comment;
  prepared.global_signature_ = signature->global_signature;
  return prepared;
}

UpdateResult<void> PreparedSignature::verify_data(std::span<const std::uint8_t> data) const {
  if (prehashed_) {
    Prehash prehash;
    prehash.update(data);
    return verify_digest(prehash.finish());
  }
  return verify_message(data);
}

UpdateResult<void> PreparedSignature::verify_digest(const Prehash::Digest& digest) const {
  // An "Ed" signature covers the data itself, so a digest cannot stand in for it.
  if (!prehashed_) return signature_error(kSignatureVerificationFailed);
  return verify_message(digest);
}

UpdateResult<void> PreparedSignature::verify_message(std::span<const std::uint8_t> message) const {
  if (crypto_sign_verify_detached(signature_.data(), message.data(), message.size(),
                                  public_key_.data()) != 0) {
    return signature_error(kSignatureVerificationFailed);
  }
  // The global signature binds the trusted comment to this very signature.
  std::vector<std::uint8_t> global_message(signature_.begin(), signature_.end());
  global_message.insert(global_message.end(), trusted_comment_.begin(), trusted_comment_.end());
  if (crypto_sign_verify_detached(global_signature_.data(), global_message.data(),
                                  global_message.size(), public_key_.data()) != 0) {
    return signature_error(kSignatureVerificationFailed);
  }
  return {};
}

UpdateResult<void> verify_update_signature(std::span<const std::uint8_t> data,
                                           std::string_view signature_text,
                                           std::string_view public_key_text) {
  // Each failure of prepare or verify_data comes back with kind signature and one of the fixed
  // texts, or the base64 decoder's or UTF-8 message.
  const auto prepared = PreparedSignature::prepare(signature_text, public_key_text);
  if (!prepared) return std::unexpected(prepared.error());
  return prepared->verify_data(data);
}

}  // namespace plomira::update
