// install_bench [MiB]: installs one release (about 200 MiB unpacked by default) from memory with
// the program's install_update, and the same archive with `tar -xzf` plus the two renames of a swap
// (and the removal of the old bundle, which install_update also does), and prints time, peak
// memory and ratios.
//
// Both sides replace the same installed bundle on the same file system, alternating, so the page
// cache favours neither. The machine may be shared: CPU time (user + system) is reported besides
// wall time, and the ratios use it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "update/child_process.hpp"
#include "update/install.hpp"

namespace {

namespace fs = std::filesystem;
using namespace plomira::update;

constexpr int rounds = 3;

struct Run {
  double wall = 0, cpu = 0;  // seconds
  long peak_kib = 0;
};

double clock_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

class NoAdministrator final : public plomira::platform::PrivilegedRunner {
 public:
  std::expected<void, plomira::platform::PrivilegedFailure> run_as_administrator(
      const std::string&) override {
    return std::unexpected(plomira::platform::PrivilegedFailure{
        plomira::platform::PrivilegedFailure::Reason::refused, "not in a benchmark"});
  }
};

// A bundle shaped like a release: a few large binaries that do not compress, and many small
// resources that do.
void make_bundle(const fs::path& bundle, std::size_t mib) {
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
  std::ofstream(bundle / "Contents/MacOS/plomira-planner") << "#!/bin/sh\n";
  fs::permissions(bundle / "Contents/MacOS/plomira-planner", fs::perms(0755));
  std::ofstream(bundle / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>plomira-planner</string></dict></plist>\n";
}

Run run_install_update(const std::vector<std::byte>& archive, const fs::path& bundle) {
  std::ofstream("/proc/self/clear_refs") << "5";  // restart the peak resident-set count
  NoAdministrator administrator;
  Run run;
  const double wall = clock_seconds(CLOCK_MONOTONIC), cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
  auto installed =
      install_update(archive, bundle, {.executable_name = "plomira-planner"}, administrator);
  run.wall = clock_seconds(CLOCK_MONOTONIC) - wall;
  run.cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  run.peak_kib = status_kib("VmHWM:");
  if (!installed) {
    std::fprintf(stderr, "install_update failed: %s\n", installed.error().text.c_str());
    std::exit(1);
  }
  return run;
}

// Runs `tar` for the parent from a process forked while the parent was still small: a child started
// straight from the parent would report the parent's memory (held until its exec) as its own peak.
class TarLauncher {
 public:
  TarLauncher() {
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0) std::exit(1);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(replies[0]);
      serve(requests[0], replies[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    requests_ = requests[1];
    replies_ = replies[0];
  }
  ~TarLauncher() {
    ::close(requests_);
    ::close(replies_);
    wait_for_exit(pid_);
  }

  // Extracts `archive` into `dir`: wall and CPU seconds and the peak of tar and its gzip.
  Run extract(const fs::path& archive, const fs::path& dir) {
    const std::string request = archive.string() + '\n' + dir.string() + '\n';
    Run run;
    if (::write(requests_, request.data(), request.size()) !=
            static_cast<ssize_t>(request.size()) ||
        ::read(replies_, &run, sizeof run) != sizeof run || run.wall < 0) {
      std::fprintf(stderr, "tar failed\n");
      std::exit(1);
    }
    return run;
  }

 private:
  static void serve(int requests, int replies) {
    FILE* in = ::fdopen(requests, "r");
    char archive[4096], dir[4096];
    while (std::fgets(archive, sizeof archive, in) && std::fgets(dir, sizeof dir, in)) {
      archive[std::strcspn(archive, "\n")] = dir[std::strcspn(dir, "\n")] = '\0';
      const std::vector<std::string> arguments = {"tar", "-xzf", archive, "-C", dir};
      Run run;
      const double wall = clock_seconds(CLOCK_MONOTONIC);
      auto tar = start_process("tar", arguments, ProgramLookup::search_path);
      int status = 0;
      rusage usage{};
      if (!tar || ::wait4(*tar, &status, 0, &usage) < 0 || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        run.wall = -1;
      } else {
        run.wall = clock_seconds(CLOCK_MONOTONIC) - wall;
        run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.peak_kib = usage.ru_maxrss;
      }
      if (::write(replies, &run, sizeof run) != sizeof run) return;
    }
  }

  pid_t pid_ = -1;
  int requests_ = -1, replies_ = -1;
};

Run run_tar_and_renames(TarLauncher& launcher, const fs::path& archive, const fs::path& bundle,
                        const fs::path& tmp) {
  const auto extraction = tmp / "tar_updated_app";
  const auto backup = tmp / "tar_current_app";
  fs::create_directory(extraction);
  fs::create_directory(backup);
  Run run = launcher.extract(archive, extraction);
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
  if (auto packing = start_process("tar", tar, ProgramLookup::search_path);
      !packing || wait_for_exit(*packing) != 0)
    return 1;
  const auto bundle = work / "Applications/Plomira.app";
  fs::create_directories(bundle.parent_path());
  fs::rename(work / "source/Plomira.app", bundle);
  TarLauncher launcher;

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
  auto median = [](std::vector<Run> runs, double Run::*field) {
    std::ranges::sort(runs, {}, field);
    return runs[runs.size() / 2].*field;
  };
  auto peak = [](const std::vector<Run>& runs) {
    return std::ranges::max(runs, {}, &Run::peak_kib).peak_kib;
  };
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
