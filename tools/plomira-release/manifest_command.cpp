// plomira-release manifest: writes the release manifest the update feed serves.
#include <sodium.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "command.hpp"

namespace plomira::release_tool {
namespace {

constexpr std::string_view kUsage =
    "--version V [--notes TEXT] [--pub-date RFC3339|now] "
    "(--url URL --sig SIGFILE | --platform KEY URL SIGFILE...) [-o OUT]";

struct Platform {
  std::string key, url, sig_file;
};

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The manifest carries the signature file's whole text, base64-encoded.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

int run_manifest(std::span<const std::string_view> args) {
  std::optional<std::string> version, notes, pub_date, url, sig_file, out_path;
  std::vector<Platform> platforms;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto value = [&](std::size_t n = 1) -> bool { return i + n < args.size(); };
    const std::string_view arg = args[i];
    if (arg == "--version" && value())
      version = args[++i];
    else if (arg == "--notes" && value())
      notes = args[++i];
    else if (arg == "--pub-date" && value())
      pub_date = args[++i];
    else if (arg == "--url" && value())
      url = args[++i];
    else if (arg == "--sig" && value())
      sig_file = args[++i];
    else if (arg == "-o" && value())
      out_path = args[++i];
    else if (arg == "--platform" && value(3)) {
      platforms.push_back(
          {std::string(args[i + 1]), std::string(args[i + 2]), std::string(args[i + 3])});
      i += 3;
    } else {
      return fail("unexpected argument: " + std::string(arg) +
                  "\nusage: plomira-release manifest " + std::string(kUsage));
    }
  }
  if (!version) return fail("--version is required");
  const bool flat = url || sig_file;
  if (flat == !platforms.empty())
    return fail("give either --url and --sig, or one or more --platform");
  if (flat && !(url && sig_file)) return fail("--url and --sig go together");
  if (sodium_init() < 0) return fail("libsodium could not start");

  nlohmann::ordered_json manifest;
  manifest["version"] = *version;
  if (notes) manifest["notes"] = *notes;
  if (pub_date) manifest["pub_date"] = *pub_date == "now" ? now_rfc3339() : *pub_date;
  auto signature_of = [](const std::string& path) -> std::optional<std::string> {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    return base64(*text);
  };
  if (flat) {
    auto signature = signature_of(*sig_file);
    if (!signature) return fail("cannot read " + *sig_file);
    manifest["url"] = *url;
    manifest["signature"] = *signature;
  } else {
    auto& map = manifest["platforms"] = nlohmann::ordered_json::object();
    for (const auto& platform : platforms) {
      if (map.contains(platform.key)) return fail("platform given twice: " + platform.key);
      auto signature = signature_of(platform.sig_file);
      if (!signature) return fail("cannot read " + platform.sig_file);
      map[platform.key] = {{"url", platform.url}, {"signature", *signature}};
    }
  }

  const std::string text = manifest.dump(2) + "\n";
  if (!out_path) {
    std::cout << text;
    return 0;
  }
  std::ofstream out(*out_path, std::ios::binary | std::ios::trunc);
  if (!(out << text)) return fail("cannot write " + *out_path);
  return 0;
}

const bool registered = register_command("manifest", kUsage, run_manifest);

}  // namespace
}  // namespace plomira::release_tool
