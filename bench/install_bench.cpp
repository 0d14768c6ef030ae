// install_bench [MiB]: installs one release (about 200 MiB unpacked by default) from memory with
// the program's install_update, and the same archive with `tar -xzf` plus the two renames of a swap
// (and the removal of the old bundle, which install_update also does), and prints time, peak
// memory and ratios.
//
// Both sides replace the same installed bundle on the same file system, alternating, so the page
// cache favours neither. The machine may be shared: CPU time (user + system) is reported besides
// wall time, and the ratios use it.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/child_process.hpp"
#include "measurement.hpp"
#include "release_bundle.hpp"
#include "update/install.hpp"

namespace {

namespace fs = std::filesystem;
using namespace plomira::bench;
using namespace plomira::update;
namespace base = plomira::base;

constexpr int rounds = 3;

Run run_install_update(const std::vector<std::byte>& archive, const fs::path& bundle) {
  reset_peak();
  NoAdministrator administrator;
  Run run;
  const double wall = clock_seconds(CLOCK_MONOTONIC), cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
  auto installed = install_update(archive, bundle,
                                  {.executable_name = "plomira-planner", .version = std::nullopt},
                                  administrator);
  run.wall = clock_seconds(CLOCK_MONOTONIC) - wall;
  run.cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  run.peak_kib = status_kib("VmHWM:");
  if (!installed) {
    std::fprintf(stderr, "install_update failed: %s\n", installed.error().text.c_str());
    std::exit(1);
  }
  return run;
}

Run run_tar_and_renames(Launcher& launcher, const fs::path& archive, const fs::path& bundle,
                        const fs::path& tmp) {
  const auto extraction = tmp / "tar_updated_app";
  const auto backup = tmp / "tar_current_app";
  fs::create_directory(extraction);
  fs::create_directory(backup);
  Run run = launcher.run({"tar", "-xzf", archive.string(), "-C", extraction.string()});
  const double wall = clock_seconds(CLOCK_MONOTONIC), cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
  fs::rename(bundle, backup / "current_app");
  fs::rename(extraction / "Plomira.app", bundle);
  fs::remove_all(backup);
  fs::remove_all(extraction);
  run.wall += clock_seconds(CLOCK_MONOTONIC) - wall;
  run.cpu += clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 200;
  Launcher launcher;
  std::string pattern = (fs::temp_directory_path() / "install-bench-XXXXXX").string();
  const fs::path work = ::mkdtemp(pattern.data());
  const auto tmp = work / "tmp";
  fs::create_directory(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);

  std::printf("making a %zu MiB bundle and its archive with GNU tar...\n", mib);
  make_bundle(work / "source/Plomira.app", mib);
  const auto archive_path = work / "release.tar.gz";
  const std::vector<std::string> tar = {
      "tar", "-czf", archive_path.string(), "-C", (work / "source").string(), "Plomira.app"};
  if (auto packing = base::start_process("tar", tar, base::ProgramLookup::search_path);
      !packing || base::wait_for_exit(*packing) != 0)
    return 1;
  const auto bundle = work / "Applications/Plomira.app";
  fs::create_directories(bundle.parent_path());
  fs::rename(work / "source/Plomira.app", bundle);

  // The archive as the download leaves it: in memory, read once.
  std::vector<std::byte> archive(fs::file_size(archive_path));
  std::ifstream(archive_path, std::ios::binary)
      .read(reinterpret_cast<char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  std::printf("archive: %.1f MiB compressed\n", archive.size() / 1048576.0);

  const long resident_before = status_kib("VmRSS:");

  std::vector<Run> ours, baseline;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      ours.push_back(run_install_update(archive, bundle));
      baseline.push_back(run_tar_and_renames(launcher, archive_path, bundle, tmp));
    } else {
      baseline.push_back(run_tar_and_renames(launcher, archive_path, bundle, tmp));
      ours.push_back(run_install_update(archive, bundle));
    }
  }
  std::printf("%-28s %9s %9s %12s\n", "median of 3", "wall s", "cpu s", "peak RSS MiB");
  std::printf("%-28s %9.2f %9.2f %12.1f\n", "install_update from memory", median(ours, &Run::wall),
              median(ours, &Run::cpu), peak(ours) / 1024.0);
  std::printf("%-28s %9.2f %9.2f %12.1f\n", "tar -xzf + renames", median(baseline, &Run::wall),
              median(baseline, &Run::cpu), peak(baseline) / 1024.0);
  std::printf("ratio (install_update / tar): wall %.2f, cpu %.2f\n",
              median(ours, &Run::wall) / median(baseline, &Run::wall),
              median(ours, &Run::cpu) / median(baseline, &Run::cpu));
  std::printf(
      "install_update's peak is the whole process: %.1f MiB before it ran, the %.1f MiB archive\n"
      "included, so unpacking and swapping added %.1f MiB; tar's peak is tar's and gzip's own\n",
      resident_before / 1024.0, archive.size() / 1048576.0,
      (peak(ours) - resident_before) / 1024.0);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
