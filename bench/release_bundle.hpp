#pragma once
// The installed application the update benchmarks replace, and the administrator they never get.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ports/privileged_runner.hpp"

namespace plomira::bench {

// A bundle shaped like a release of about `mib` MiB: a few large binaries that do not compress,
// many small resources that do, an Info.plist and a startable executable.
inline void make_bundle(const std::filesystem::path& bundle, std::size_t mib) {
  namespace fs = std::filesystem;
  std::mt19937_64 random(42);
  const std::size_t binary_bytes = mib * 1024 * 1024 * 4 / 5;
  const std::size_t binary_size = 8 << 20;
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(bundle / "Contents/Frameworks");
  for (std::size_t i = 0, written = 0; written < binary_bytes; ++i, written += binary_size) {
    std::vector<std::uint64_t> data(binary_size / 8);
    for (auto& word : data) word = random();
    std::ofstream(bundle / "Contents/Frameworks" / ("lib" + std::to_string(i) + ".so"),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(binary_size));
  }
  const std::size_t resource_bytes = mib * 1024 * 1024 / 5;
  const std::size_t resource_size = 32 << 10;
  for (std::size_t i = 0, written = 0; written < resource_bytes; ++i, written += resource_size) {
    const auto dir = bundle / "Contents/Resources" / ("group" + std::to_string(i / 100));
    fs::create_directories(dir);
    std::string text;
    while (text.size() < resource_size)
      text += "line " + std::to_string(random() % 100000) + " of a resource\n";
    text.resize(resource_size);
    std::ofstream(dir / ("resource" + std::to_string(i) + ".txt")) << text;
  }
  std::ofstream(bundle / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>plomira-planner</string>"
         "<key>CFBundleShortVersionString</key><string>0.1.5</string>"
         "<key>CFBundleVersion</key><string>0.1.5</string></dict></plist>\n";
  const auto executable = bundle / "Contents/MacOS/plomira-planner";
  std::ofstream(executable) << "#!/bin/sh\n";
  fs::permissions(executable, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
}

// The benchmarks install into a folder this user owns: asking for an administrator is a fault.
class NoAdministrator final : public ports::PrivilegedRunner {
 public:
  std::expected<void, ports::PrivilegedFailure> run_as_administrator(
      const ports::PrivilegedCommand&) override {
    return std::unexpected(
        ports::PrivilegedFailure{ports::PrivilegedFailure::Reason::refused, "not in a benchmark"});
  }
};

}  // namespace plomira::bench
