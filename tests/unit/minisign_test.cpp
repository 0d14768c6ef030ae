/*
 * Checks verify_update_signature and PreparedSignature against signature files that the fixture
 * makes with the minisign tool, in both prehashed and legacy forms. Helpers decode the base64 key
 * and signature texts, replace one line, or edit the decoded bytes of a line and encode them
 * again. This lets each test feed one specific defect. Results are compared as error texts, with
 * "success" for an accepted signature, and one test walks the malformed inputs in the order the
 * checks run.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "minisign_fixture.hpp"

namespace plomira::update {
namespace {

using test::base64_of;
using test::minisign_signature;
using test::public_key_text;
using test::SignMode;

std::vector<std::uint8_t> sample_data() {
  // The i / 251 term shifts the i * 7 pattern every 251 bytes, so the data does not simply repeat
  // every 256 bytes.
  std::vector<std::uint8_t> data(100'000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return data;
}

std::string text_of(std::string_view base64_text) {
  // The decode result is dereferenced, so the argument must be valid base64.
  auto bytes = base::decode_base64(base64_text);
  return {bytes->begin(), bytes->end()};
}

// Replaces line `number` (1-based) of a minisign file's text.
std::string with_line(std::string_view file, int number, std::string_view line) {
  std::string out;
  int current = 1;
  std::size_t start = 0;
  while (start <= file.size()) {
    auto end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    out += current == number ? std::string(line) : std::string(file.substr(start, end - start));
    if (end < file.size()) out += '\n';
    start = end + 1;
    ++current;
  }
  return out;
}

std::string line_of(std::string_view file, int number) {
  std::size_t start = 0;
  // number must lie within the file's lines; the wanted line runs to the end of the text when no
  // newline follows it.
  for (int n = 1; n < number; ++n) start = file.find('\n', start) + 1;
  return std::string(file.substr(start, file.find('\n', start) - start));
}

// Decodes a base64 line, lets `edit` change the bytes, and encodes it again.
template <class Edit>
std::string edited_line(std::string_view base64_line, Edit edit) {
  // Dereferenced like text_of, so the line must be valid base64.
  auto bytes = *base::decode_base64(base64_line);
  edit(bytes);
  return base::encode_base64(bytes);
}

std::string error_text(const UpdateResult<void>& result) {
  // An accepted result becomes "success" so that every expectation compares a single string.
  return result ? "success" : result.error().text;
}

class MinisignVerification : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> data = sample_data();
  // The configured form of the "minisign" test key, shared by every test in this fixture.
  std::string key = public_key_text("minisign");
};

TEST_F(MinisignVerification, AcceptsBothSignatureFormsOfTheReferenceTool) {
  for (auto [mode, algorithm] : {std::pair{SignMode::prehashed, "ED"}, {SignMode::legacy, "Ed"}}) {
    const auto signature = minisign_signature(data, mode);
    // The decoded signature line starts with its two-byte algorithm tag, which tells the forms
    // apart: ED for prehashed, Ed for legacy.
    EXPECT_EQ(text_of(line_of(signature, 2)).substr(0, 2), algorithm);
    EXPECT_EQ(error_text(verify_update_signature(data, base64_of(signature), key)), "success");
  }
}

TEST_F(MinisignVerification, AcceptsEmptyData) {
  const std::vector<std::uint8_t> empty;
  for (auto mode : {SignMode::prehashed, SignMode::legacy}) {
    const auto signature = minisign_signature(empty, mode);
    EXPECT_EQ(error_text(verify_update_signature(empty, base64_of(signature), key)), "success");
  }
}

TEST_F(MinisignVerification, AcceptsCarriageReturnLineEnds) {
  std::string crlf;
  for (char c : minisign_signature(data, SignMode::prehashed)) {
    // Putting \r before every \n gives CRLF line ends without changing any line's content.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(error_text(verify_update_signature(data, base64_of(crlf), key)), "success");
}

TEST_F(MinisignVerification, AcceptsAKeyWhoseAlgorithmIsUpperCase) {
  const auto key_file = text_of(key);
  // Writes 'D' over the second byte of the decoded key line's algorithm tag; the re-encoded key
  // must still verify.
  const auto upper_key =
      with_line(key_file, 2, edited_line(line_of(key_file, 2), [](auto& b) { b[1] = 'D'; }));
  const auto signature = base64_of(minisign_signature(data, SignMode::prehashed));
  EXPECT_EQ(error_text(verify_update_signature(data, signature, base64_of(upper_key))), "success");
}

TEST_F(MinisignVerification, RefusesASignatureOfAnotherKey) {
  const auto signature = minisign_signature(data, SignMode::prehashed, "other");
  // A signature made with the "other" key is reported as from a different key, not as a failed
  // check.
  EXPECT_EQ(error_text(verify_update_signature(data, base64_of(signature), key)),
            kSignatureFromDifferentKey);
}

TEST_F(MinisignVerification, RefusesChangedDataInBothForms) {
  for (auto mode : {SignMode::prehashed, SignMode::legacy}) {
    const auto signature = base64_of(minisign_signature(data, mode));
    // Flips the lowest bit of the first, middle and last byte; appending one zero byte below must
    // fail the same way, in both forms.
    for (std::size_t at : {std::size_t{0}, data.size() / 2, data.size() - 1}) {
      auto changed = data;
      changed[at] ^= 0x01;
      EXPECT_EQ(error_text(verify_update_signature(changed, signature, key)),
                kSignatureVerificationFailed);
    }
    auto longer = data;
    longer.push_back(0);
    EXPECT_EQ(error_text(verify_update_signature(longer, signature, key)),
              kSignatureVerificationFailed);
  }
}

TEST_F(MinisignVerification, RefusesAChangedTrustedComment) {
  const auto signature = minisign_signature(data, SignMode::prehashed, "minisign", "release 2.0.0");
  ASSERT_EQ(line_of(signature, 3), "trusted comment: release 2.0.0");
  // Changing the version, the case of a letter or a trailing blank must each fail verification.
  for (std::string_view comment : {"release 2.0.1", "Release 2.0.0", "release 2.0.0 "}) {
    const auto changed = with_line(signature, 3, "trusted comment: " + std::string(comment));
    EXPECT_EQ(error_text(verify_update_signature(data, base64_of(changed), key)),
              kSignatureVerificationFailed)
        << comment;
  }
}

// Every malformed input with the text it must give, checked in the order the checks run.
TEST_F(MinisignVerification, ReportsEachFaultWithItsText) {
  const auto good_signature = minisign_signature(data, SignMode::prehashed);
  const auto good_key = text_of(key);
  const auto key_line = line_of(good_key, 2);
  const auto signature_line = line_of(good_signature, 2);
  const auto global_line = line_of(good_signature, 4);
  const std::string not_utf8 = base64_of("untrusted comment: \xC3\x28\n");
  const std::string utf8_error =
      "The base64 text \"" + not_utf8 +
      "\" could not be decoded to UTF-8 text. It must be the content of the release's signature "
      "file as a string.";
  const auto shorter = [](auto& b) { b.pop_back(); };
  const auto longer = [](auto& b) { b.push_back(0); };
  const auto key_with = [&](auto edit) {
    return base64_of(with_line(good_key, 2, edited_line(key_line, edit)));
  };
  const auto signature_with_line = [&](int number, std::string_view line) {
    return base64_of(with_line(good_signature, number, line));
  };
  const auto bad_algorithm =
      signature_with_line(2, edited_line(signature_line, [](auto& b) { b[1] = 'x'; }));

  struct Case {
    std::string name, key, signature, error;
  };
  const std::string signature = base64_of(good_signature);
  const std::string encoding{kInvalidMinisignEncoding};
  const std::string unsupported{kUnsupportedSignatureAlgorithm};
  const Case cases[] = {
      {"key not base64", "RWRA!", signature, "Invalid base64 symbol 0x21 at offset 4"},
      {"key with a line break", key + "\n", signature, "Invalid base64 symbol 0x0A at offset 152"},
      {"signature bad length", key, signature.substr(1),
       "Invalid base64 length " + std::to_string(signature.size() - 1)},
      {"key not UTF-8", not_utf8, signature, utf8_error},
      {"signature not UTF-8", key, not_utf8, utf8_error},
      {"key without key line", base64_of("untrusted comment: x"), signature, encoding},
      {"empty key", "", signature, encoding},
      {"key line not base64", base64_of(with_line(good_key, 2, key_line + " ")), signature,
       encoding},
      {"key line 41 bytes", key_with(shorter), signature, encoding},
      {"key line 43 bytes", key_with(longer), signature, encoding},
      {"key algorithm Ex", key_with([](auto& b) { b[1] = 'x'; }), signature, unsupported},
      {"key algorithm ed", key_with([](auto& b) { b[0] = 'e'; }), signature, unsupported},
      {"bad key wins over bad signature", key_with([](auto& b) { b[0] = 'X'; }), "!", unsupported},
      {"signature without global line", key,
       base64_of(
           good_signature.substr(0, good_signature.find("\n", good_signature.find("trusted")))),
       encoding},
      {"signature line 73 bytes", key, signature_with_line(2, edited_line(signature_line, shorter)),
       encoding},
      {"signature line 75 bytes", key, signature_with_line(2, edited_line(signature_line, longer)),
       encoding},
      {"global signature 63 bytes", key, signature_with_line(4, edited_line(global_line, shorter)),
       encoding},
      {"global signature not base64", key, signature_with_line(4, global_line + "="), encoding},
      {"comment without prefix", key, signature_with_line(3, "trusted comment release"), encoding},
      {"comment prefix without blank", key, signature_with_line(3, "trusted comment:"), encoding},
      {"signature algorithm Ex", key, bad_algorithm, unsupported},
      {"lines are checked before the algorithm", key,
       base64_of(with_line(text_of(bad_algorithm), 3, "no comment")), encoding},
      {"signature key id differs", key,
       signature_with_line(2, edited_line(signature_line, [](auto& b) { b[2] ^= 1; })),
       std::string(kSignatureFromDifferentKey)},
      {"primary signature changed", key,
       signature_with_line(2, edited_line(signature_line, [](auto& b) { b[20] ^= 1; })),
       std::string(kSignatureVerificationFailed)},
      {"global signature changed", key,
       signature_with_line(4, edited_line(global_line, [](auto& b) { b[5] ^= 1; })),
       std::string(kSignatureVerificationFailed)},
      {"key bytes not a usable point",
       key_with([](auto& b) { std::fill(b.begin() + 10, b.end(), 0); }), signature,
       std::string(kSignatureVerificationFailed)},
  };
  for (const auto& c : cases) {
    const auto result = verify_update_signature(data, c.signature, c.key);
    EXPECT_EQ(error_text(result), c.error) << c.name;
    // Whatever the text, every failure must be of kind signature.
    if (!result) {
      EXPECT_EQ(result.error().kind, UpdateError::Kind::signature) << c.name;
    }
  }
}

// Ed25519 signatures have one valid S per message; S + L (the group order) is the same point
// arithmetic but must be refused.
TEST_F(MinisignVerification, RefusesANonCanonicalSignatureScalar) {
  const std::vector<std::uint8_t> empty;
  const auto signature = minisign_signature(empty, SignMode::legacy);
  constexpr std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                      0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                      0,    0,    0,    0,    0,    0,    0,    0,
                                      0,    0,    0,    0,    0,    0,    0,    0x10};
  // Adds the table to S one byte at a time, lowest byte first, passing each carry up; a carry out
  // of the top byte is dropped.
  const auto malleable = edited_line(line_of(signature, 2), [&](auto& b) {
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {  // S occupies bytes 42..73, little-endian
      const unsigned sum = b[42 + i] + order[i] + carry;
      b[42 + i] = static_cast<std::uint8_t>(sum);
      carry = sum >> 8;
    }
  });
  // The changed S must count as a failed verification, not as a malformed file.
  EXPECT_EQ(error_text(
                verify_update_signature(empty, base64_of(with_line(signature, 2, malleable)), key)),
            kSignatureVerificationFailed);
}

// The release tool checks a prehashed signature from the file's digest, read in pieces: any split
// gives the digest of the whole, and the same checks follow.
TEST_F(MinisignVerification, ChecksAPrehashedSignatureFromADigestTakenInPieces) {
  const auto signature = base64_of(minisign_signature(data, SignMode::prehashed));
  // prepare parses key and signature once, and prehashed() must be true for a signature made in
  // prehashed mode.
  const auto prepared = PreparedSignature::prepare(signature, key);
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(prepared->prehashed());
  const std::span<const std::uint8_t> all(data);
  // Piece sizes run from one byte to the whole data. With 127, std::min caps the last piece at
  // what remains, so 787 full pieces are fed, then one of 51 bytes.
  for (std::size_t piece : {std::size_t{1}, std::size_t{127}, std::size_t{65536}, data.size()}) {
    Prehash prehash;
    for (std::size_t at = 0; at < all.size(); at += piece)
      prehash.update(all.subspan(at, std::min(piece, all.size() - at)));
    EXPECT_EQ(error_text(prepared->verify_digest(prehash.finish())), "success") << piece;
  }
  Prehash shorter;
  // A digest of all but the last byte must fail, just as changed data does.
  shorter.update(all.first(all.size() - 1));
  EXPECT_EQ(error_text(prepared->verify_digest(shorter.finish())), kSignatureVerificationFailed);
}

// A signature over the data itself cannot be checked from a digest, whatever the digest.
TEST_F(MinisignVerification, RefusesADigestForASignatureOverTheData) {
  const auto prepared =
      PreparedSignature::prepare(base64_of(minisign_signature(data, SignMode::legacy)), key);
  ASSERT_TRUE(prepared);
  EXPECT_FALSE(prepared->prehashed());
  Prehash prehash;
  prehash.update(data);
  // Even the digest of exactly the signed bytes is refused, while verify_data with the bytes
  // themselves succeeds.
  EXPECT_EQ(error_text(prepared->verify_digest(prehash.finish())), kSignatureVerificationFailed);
  EXPECT_EQ(error_text(prepared->verify_data(data)), "success");
}

}  // namespace
}  // namespace plomira::update
