// plomira-release check: asks a feed what the program would conclude from it, with the program's
// own check code, so a maker can try a feed before publishing it. Prints one line:
//   newer <version> <download-url>   (exit 0)
//   nothing                          (exit 0)
//   error: <text>                    (exit 1)
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "config/build_settings.hpp"
#include "update/semver.hpp"
#include "update/update_feed.hpp"
#include "update/updater_settings.hpp"

namespace plomira::release_tool {
namespace {

using namespace plomira::update;

constexpr std::string_view kUsage =
    "FEED_URL [--current-version V] [--os W] [--arch W] [--bundle-type W] [--cacert PEM] "
    "[--header \"Name: value\"]...";

int usage_error(std::string_view problem) {
  std::fprintf(stderr, "plomira-release check: %.*s\nusage: plomira-release check %.*s\n",
               static_cast<int>(problem.size()), problem.data(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return 2;
}

int fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  return 1;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct Options {
  std::string feed_url;
  std::string current_version{config::build_settings().version};
  std::string os{kOperatingSystemWord}, arch{kArchitectureWord}, bundle_type{kBundleKindWord};
  std::optional<std::string> cacert;
  HttpHeaders headers;
};

std::optional<std::string> parse_options(std::span<const std::string_view> args, Options& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string(args[++i]);
    };
    std::optional<std::string> text;
    if (arg == "--current-version" || arg == "--os" || arg == "--arch" || arg == "--bundle-type" ||
        arg == "--cacert" || arg == "--header") {
      text = value();
      if (!text) return std::string(arg) + " needs a value";
    }
    if (arg == "--current-version") {
      out.current_version = *text;
    } else if (arg == "--os") {
      out.os = *text;
    } else if (arg == "--arch") {
      out.arch = *text;
    } else if (arg == "--bundle-type") {
      out.bundle_type = *text;
    } else if (arg == "--cacert") {
      out.cacert = *text;
    } else if (arg == "--header") {
      auto colon = text->find(':');
      if (colon == std::string::npos) return "--header wants \"Name: value\"";
      out.headers.push_back({std::string(trim(std::string_view(*text).substr(0, colon))),
                             std::string(trim(std::string_view(*text).substr(colon + 1)))});
    } else if (arg.starts_with("--")) {
      return "unknown option " + std::string(arg);
    } else if (out.feed_url.empty()) {
      out.feed_url = arg;
    } else {
      return "more than one FEED_URL";
    }
  }
  if (out.feed_url.empty()) return "FEED_URL is missing";
  return std::nullopt;
}

int run_check(std::span<const std::string_view> args) {
  Options options;
  if (auto problem = parse_options(args, options)) return usage_error(*problem);

  auto current = parse_semver(options.current_version);
  if (!current) return usage_error("--current-version: " + current.error());

  // The feed address goes through the same settings reader as the program's own, so an address
  // the program would refuse is refused here too.
  auto settings = read_updater_settings(
      {{"endpoints", {options.feed_url}}, {"pubkey", config::build_settings().pubkey}});
  if (!settings) return fail(settings.error().text);

  UpdateChecker checker;
  checker.endpoints = settings->endpoints;
  checker.current_version = *current;
  checker.headers = options.headers;
  checker.os = options.os;
  checker.arch = options.arch;
  checker.bundle_type = options.bundle_type;
  checker.transport = settings->transport;
  checker.pubkey = settings->pubkey;
  if (options.cacert) {
    std::ifstream in(*options.cacert, std::ios::binary);
    if (!in) return usage_error("--cacert: cannot read " + *options.cacert);
    checker.transport.extra_trust_pem.assign(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>());
  }

  auto result = check_update_feed(checker);
  if (!result) return fail(result.error().text);
  if (!result->has_value()) {
    std::printf("nothing\n");
    return 0;
  }
  std::printf("newer %s %s\n", (*result)->version.c_str(), (*result)->download_url.href().c_str());
  return 0;
}

const bool registered = register_command("check", kUsage, run_check);

}  // namespace
}  // namespace plomira::release_tool
