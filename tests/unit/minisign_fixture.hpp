#pragma once
// Signatures made by the reference minisign tool with the test keys, for the verification and
// download tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.hpp"

namespace plomira::test {

inline std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string base64_of(std::string_view text) {
  return base::encode_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The configured form of a test key: base64 of the whole public-key file ("minisign" or "other").
inline std::string public_key_text(std::string_view key_name) {
  return base64_of(read_text_file(std::filesystem::path(PLOMIRA_TEST_PKI_DIR) /
                                  (std::string(key_name) + ".pub")));
}

// A scratch directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plomira-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

enum class SignMode { prehashed, legacy };

// Signs `data` with the reference tool and returns the signature file's text.
inline std::string minisign_signature(const std::vector<std::uint8_t>& data, SignMode mode,
                                      std::string_view key_name = "minisign",
                                      std::string_view trusted_comment = "") {
  ScratchDir dir;
  const auto data_file = dir.path() / "data";
  const auto signature_file = dir.path() / "data.minisig";
  std::ofstream(data_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  std::string command = "minisign -S -s '" + std::string(PLOMIRA_TEST_PKI_DIR) + "/" +
                        std::string(key_name) + ".key' -m '" + data_file.string() + "' -x '" +
                        signature_file.string() + "'";
  if (mode == SignMode::legacy) command += " -l";
  if (!trusted_comment.empty()) command += " -t '" + std::string(trusted_comment) + "'";
  command += " </dev/null >/dev/null";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "minisign could not sign: " << command;
    return {};
  }
  return read_text_file(signature_file);
}

}  // namespace plomira::test
