// plomira-release rollout FEED.json N: sets the share of installations offered the release in an
// existing manifest, keeping every other member as it is, so that widening a rollout (5, 25, 100)
// or halting it (0) is one command. The new manifest is read back with the program's own reader
// before it replaces the old one, by a rename, so a feed served from this file never shows half of
// it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "rollout_value.hpp"
#include "update/json_document.hpp"
#include "update/release_manifest.hpp"

namespace plomira::release_tool {
namespace {

constexpr std::string_view kUsage = "FEED.json PERCENT";

int fail(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 1;
}

int run_rollout(std::span<const std::string_view> args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: plomira-release rollout %.*s\n", static_cast<int>(kUsage.size()),
                 kUsage.data());
    return 2;
  }
  const std::string path(args[0]);
  auto percent = parse_rollout(args[1]);
  if (!percent) return fail("rollout: " + percent.error());

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only a manifest a client reads today is changed, so the command cannot hide an older fault.
  auto document = update::parse_json_document(text);
  if (!document) return fail(path + " is not JSON: " + document.error());
  if (auto read = update::read_release_manifest(*document); !read) {
    return fail(path + " is not a manifest the program reads: " + read.error());
  }

  // The member keeps its place; a manifest without one gets it at the end.
  auto manifest = nlohmann::ordered_json::parse(text);
  manifest["rollout"] = *percent;
  const std::string updated = manifest.dump(2) + "\n";
  auto check = update::parse_json_document(updated);
  if (!check || !update::read_release_manifest(*check))
    return fail("the new manifest is unreadable");

  const std::string temporary = path + ".rollout";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!(out << updated) || !out.flush()) {
      std::remove(temporary.c_str());
      return fail("cannot write " + temporary);
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return fail("cannot replace " + path);
  }
  std::printf("rollout %u\n", *percent);
  return 0;
}

const bool registered = register_command("rollout", kUsage, run_rollout);

}  // namespace
}  // namespace plomira::release_tool
