// plomira-release verify: checks a release archive against its signature exactly as the program
// does after a download, so the maker can test a manifest's signature and a build's public key
// before publishing.
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"
#include "update/base64.hpp"
#include "update/minisign.hpp"

namespace plomira::release_tool {
namespace {

constexpr std::string_view kUsage =
    "FILE (--sig SIGFILE | --sig-base64 TEXT) (--pubkey PUBFILE | --pubkey-base64 TEXT)";

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  return bytes;
}

int usage_error(std::string_view text) {
  std::fprintf(stderr, "%.*s\nusage: plomira-release verify %.*s\n", static_cast<int>(text.size()),
               text.data(), static_cast<int>(kUsage.size()), kUsage.data());
  return 2;
}

int cannot_read(const std::string& path) {
  std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return 2;
}

// A text given as a file (the minisign tool's output, carried whole in base64 as the manifest and
// the configuration carry it) or directly as that base64 text.
struct TextSource {
  std::optional<std::string> file, base64;
};

std::optional<std::string> resolve(const TextSource& source) {
  if (source.base64) return source.base64;
  const auto bytes = read_bytes(*source.file);
  if (!bytes) return std::nullopt;
  return update::encode_base64(*bytes);
}

int run_verify(std::span<const std::string_view> args) {
  std::optional<std::string> file;
  TextSource signature, public_key;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--sig" && has_value) {
      signature.file = args[++i];
    } else if (arg == "--sig-base64" && has_value) {
      signature.base64 = args[++i];
    } else if (arg == "--pubkey" && has_value) {
      public_key.file = args[++i];
    } else if (arg == "--pubkey-base64" && has_value) {
      public_key.base64 = args[++i];
    } else if (!arg.starts_with("--") && !file) {
      file = arg;
    } else {
      return usage_error("unexpected argument: " + std::string(arg));
    }
  }
  if (!file) return usage_error("no FILE given");
  if (signature.file.has_value() == signature.base64.has_value()) {
    return usage_error("give one of --sig and --sig-base64");
  }
  if (public_key.file.has_value() == public_key.base64.has_value()) {
    return usage_error("give one of --pubkey and --pubkey-base64");
  }

  const auto signature_text = resolve(signature);
  if (!signature_text) return cannot_read(*signature.file);
  const auto public_key_text = resolve(public_key);
  if (!public_key_text) return cannot_read(*public_key.file);
  const auto data = read_bytes(*file);
  if (!data) return cannot_read(*file);

  const auto verified = update::verify_update_signature(*data, *signature_text, *public_key_text);
  if (!verified) {
    std::printf("%s\n", verified.error().text.c_str());
    return 1;
  }
  std::printf("OK\n");
  return 0;
}

const bool registered = register_command("verify", kUsage, run_verify);

}  // namespace
}  // namespace plomira::release_tool
