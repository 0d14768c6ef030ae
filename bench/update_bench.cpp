// update_bench [MiB]: the updater's download_and_install_update of one signed release (a bundle of
// 240 MiB by default, about 200 MiB as an archive) from a loopback HTTPS host, against what a
// maker would type: `curl -o FILE URL && minisign -V && tar -xzf FILE` plus the renames of a swap
// and the removal of the old bundle. Prints wall time, CPU time and peak memory, then the ratios.
//
// Both sides fetch from the same host and replace the same installed bundle, alternating, so
// neither is favoured by the page cache. The machine may be shared: CPU time (user + system; for
// the baseline, of its three processes) is reported besides wall time. The updater's peak is its
// whole process (this one), reset before each run; the baseline's is the largest of its processes,
// started from a helper forked while this process was still small.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/url.hpp"
#include "measurement.hpp"
#include "release_bundle.hpp"
#include "update/download_and_install.hpp"

namespace {

namespace fs = std::filesystem;
using namespace plomira::bench;
using namespace plomira::update;
namespace base = plomira::base;

constexpr int kRounds = 3;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string base64_of(const std::string& text) {
  return base::encode_base64({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void must(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

Run run_updater(const AvailableRelease& release) {
  reset_peak();
  NoAdministrator administrator;
  Run run;
  const double wall = clock_seconds(CLOCK_MONOTONIC), cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
  auto installed = download_and_install_update(
      release, administrator, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  run.wall = clock_seconds(CLOCK_MONOTONIC) - wall;
  run.cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
  run.peak_kib = status_kib("VmHWM:");
  if (!installed)
    throw std::runtime_error("download_and_install_update failed: " + installed.error().text);
  return run;
}

struct Baseline {
  Launcher& launcher;
  std::string url, ca, pub, sig;
  fs::path bundle, tmp;

  Run run() const {
    const auto file = tmp / "release.tar.gz";
    const auto extraction = tmp / "extraction";
    const auto backup = tmp / "backup";
    fs::create_directory(extraction);
    fs::create_directory(backup);
    Run total;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"curl", "-sS", "--fail", "--cacert", ca, "-o", file.string(),
                                   url},
          {"minisign", "-V", "-q", "-p", pub, "-m", file.string(), "-x", sig},
          {"tar", "-xzf", file.string(), "-C", extraction.string()}}) {
      const Run step = launcher.run(command);
      total.wall += step.wall;
      total.cpu += step.cpu;
      total.peak_kib = std::max(total.peak_kib, step.peak_kib);
    }
    const double wall = clock_seconds(CLOCK_MONOTONIC),
                 cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    fs::rename(bundle, backup / "current_app");
    fs::rename(extraction / "Plomira.app", bundle);
    fs::remove_all(backup);
    fs::remove_all(extraction);
    fs::remove(file);
    total.wall += clock_seconds(CLOCK_MONOTONIC) - wall;
    total.cpu += clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    return total;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 240;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Launcher launcher;
  std::string pattern = (fs::temp_directory_path() / "update-bench-XXXXXX").string();
  const fs::path work = mkdtemp(pattern.data());
  const auto tmp = work / "tmp";
  fs::create_directory(tmp);
  setenv("TMPDIR", tmp.c_str(), 1);
  pid_t server = -1;
  int status = 0;
  try {
    std::printf("making a %zu MiB bundle, its archive and its signature...\n", mib);
    make_bundle(work / "source/Plomira.app", mib);
    const auto archive = work / "release.tar.gz";
    const auto pub = work / "bench.pub", key = work / "bench.key", sig = work / "release.minisig";
    launcher.run(
        {"tar", "-czf", archive.string(), "-C", (work / "source").string(), "Plomira.app"});
    launcher.run({"minisign", "-G", "-W", "-p", pub.string(), "-s", key.string()});
    launcher.run(
        {"minisign", "-S", "-s", key.string(), "-m", archive.string(), "-x", sig.string()});
    const auto bundle = work / "Applications/Plomira.app";
    fs::create_directories(bundle.parent_path());
    fs::rename(work / "source/Plomira.app", bundle);
    const double archive_mib = static_cast<double>(fs::file_size(archive)) / 1048576.0;

    // The host: the fixture server of the tests, the archive as one route.
    int out[2];
    must(pipe(out) == 0, "pipe");
    const std::string route = "/release.tar.gz={\"body_file\": \"" + archive.string() + "\"}";
    const std::vector<std::string> server_command = {
        "python3", HTTPS_SERVER,          "--cert",  PKI_DIR "/server.pem",
        "--key",   PKI_DIR "/server.key", "--route", route};
    server = fork();
    if (server == 0) {
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (const auto& arg : server_command) args.push_back(const_cast<char*>(arg.c_str()));
      args.push_back(nullptr);
      execvp("python3", args.data());
      _exit(127);
    }
    close(out[1]);
    char line[64] = {};
    must(read(out[0], line, sizeof line - 1) > 0 && std::strncmp(line, "PORT ", 5) == 0,
         "the host did not start");
    const std::string url =
        "https://localhost:" + std::to_string(std::atoi(line + 5)) + "/release.tar.gz";

    AvailableRelease release;
    release.version = "0.1.5";
    release.download_url = *base::Url::parse(url);
    release.signature = base64_of(read_text(sig));
    release.pubkey = base64_of(read_text(pub));
    release.transport.extra_trust_pem = read_text(PKI_DIR "/ca.pem");
    release.bundle_path = bundle;
    const Baseline baseline{launcher, url, PKI_DIR "/ca.pem", pub.string(), sig.string(),
                            bundle,   tmp};

    std::printf("archive: %.1f MiB; load average %s\n", archive_mib, load_average().c_str());
    const long resident_before = status_kib("VmRSS:");
    std::vector<Run> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        ours.push_back(run_updater(release));
        theirs.push_back(baseline.run());
      } else {
        theirs.push_back(baseline.run());
        ours.push_back(run_updater(release));
      }
      std::fprintf(stderr, "  round %d: updater %.2f s, baseline %.2f s\n", round + 1,
                   ours.back().wall, theirs.back().wall);
    }

    std::printf("%-34s %9s %9s %12s\n", "median of 3", "wall s", "cpu s", "peak RSS MiB");
    std::printf("%-34s %9.2f %9.2f %12.1f\n", "download_and_install_update",
                median(ours, &Run::wall), median(ours, &Run::cpu), peak(ours) / 1024.0);
    std::printf("%-34s %9.2f %9.2f %12.1f\n", "curl + minisign -V + tar + renames",
                median(theirs, &Run::wall), median(theirs, &Run::cpu), peak(theirs) / 1024.0);
    std::printf(
        "the updater's peak is its whole process (%.1f MiB before it ran); the baseline's\n"
        "is its largest process; load average at the end %s\n",
        resident_before / 1024.0, load_average().c_str());
    std::printf(
        "ratio updater / baseline: wall %.2f (goal <= 1.0), cpu %.2f; updater peak %.1f "
        "MiB = archive %+.1f MiB (goal <= +64)\n",
        median(ours, &Run::wall) / median(theirs, &Run::wall),
        median(ours, &Run::cpu) / median(theirs, &Run::cpu), peak(ours) / 1024.0,
        peak(ours) / 1024.0 - archive_mib);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "update_bench: %s\n", e.what());
    status = 1;
  }
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
