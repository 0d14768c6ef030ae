// verify_bench [MiB]: verifies one archive (256 MiB by default) with the program's signature check
// and with `minisign -V`, in both signature forms, and prints time, peak memory and ratios.
//
//   in-process  verify_update_signature over bytes already in memory: what the updater does after
//               the download
//   tool        `plomira-release verify FILE`: a whole process running the same check, like the
//               baseline; it reads the file in pieces for a prehashed signature and whole for the
//               legacy form
//   minisign    `minisign -V`, the reference tool
//
// The machine may be shared, so besides wall time the CPU time (user + system) is reported; the
// ratios use CPU time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "update/minisign.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 5;

struct Run {
  double wall = 0, cpu = 0, user = 0;  // seconds; cpu is user + system
  long peak_kib = 0;                   // peak resident set of a child process
};

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs a command as a child process and measures it. The child's peak memory cannot be below this
// process's own, which stays small while children run (the archive is never held here then).
Run run_child(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const double start = now(CLOCK_MONOTONIC);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + command[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = now(CLOCK_MONOTONIC) - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command[0] + " did not succeed");
  }
  return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), seconds(usage.ru_utime),
          usage.ru_maxrss};
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string base64_of(const std::string& text) {
  return plomira::base::encode_base64(
      {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void shell(const std::string& command, const char* what) {
  if (std::system((command + " </dev/null >/dev/null").c_str()) != 0) {
    throw std::runtime_error(what);
  }
}

// Median wall and CPU time, highest peak memory.
Run summary(const std::vector<Run>& runs) {
  auto median = [&](double Run::*field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    std::ranges::sort(values);
    return values[values.size() / 2];
  };
  long peak = 0;
  for (const auto& run : runs) peak = std::max(peak, run.peak_kib);
  return {median(&Run::wall), median(&Run::cpu), median(&Run::user), peak};
}

// Incompressible bytes, like a real archive, written piece by piece.
void write_archive(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> piece(1 << 17);  // 1 MiB
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (std::size_t m = 0; m < mib; ++m) {
    for (auto& word : piece) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      word = state;
    }
    out.write(reinterpret_cast<const char*>(piece.data()), 1 << 20);
  }
}

struct Form {
  const char* name;
  bool legacy;
  fs::path signature;
  Run tool, reference, in_process;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
  char dir_template[] = "/tmp/plomira-verify-bench-XXXXXX";
  const fs::path dir = mkdtemp(dir_template);
  const auto archive = dir / "archive.tar.gz", key = dir / "bench.key", pub = dir / "bench.pub";
  Form forms[] = {{"prehashed", false, dir / "hashed.minisig", {}, {}, {}},
                  {"legacy", true, dir / "legacy.minisig", {}, {}, {}}};

  try {
    write_archive(archive, mib);
    shell("minisign -G -W -p '" + pub.string() + "' -s '" + key.string() + "'",
          "minisign could not make a key");
    for (auto& form : forms) {
      shell("minisign -S -s '" + key.string() + "' -m '" + archive.string() + "' -x '" +
                form.signature.string() + "'" + (form.legacy ? " -l" : ""),
            "minisign could not sign");
    }
    const Run idle = run_child({"true"});

    // Whole processes first, while this one holds nothing large.
    for (auto& form : forms) {
      std::vector<Run> tool, reference;
      for (int round = 0; round < kRounds; ++round) {
        tool.push_back(run_child({PLOMIRA_RELEASE_TOOL, "verify", archive.string(), "--sig",
                                  form.signature.string(), "--pubkey", pub.string()}));
        reference.push_back(run_child({"minisign", "-V", "-q", "-p", pub.string(), "-m",
                                       archive.string(), "-x", form.signature.string()}));
      }
      form.tool = summary(tool);
      form.reference = summary(reference);
    }

    // The updater's case: the archive is already in memory.
    const auto data = read_bytes(archive);
    const auto public_key_text = base64_of(read_text(pub));
    for (auto& form : forms) {
      const auto signature_text = base64_of(read_text(form.signature));
      std::vector<Run> runs;
      for (int round = 0; round < kRounds; ++round) {
        const double wall = now(CLOCK_MONOTONIC), cpu = now(CLOCK_THREAD_CPUTIME_ID);
        if (!plomira::update::verify_update_signature(data, signature_text, public_key_text)) {
          throw std::runtime_error("verify_update_signature refused the signature");
        }
        const double used = now(CLOCK_THREAD_CPUTIME_ID) - cpu;
        runs.push_back({now(CLOCK_MONOTONIC) - wall, used, used, 0});
      }
      form.in_process = summary(runs);
    }

    std::printf(
        "verifying %zu MiB, median of %d rounds (an idle process peaks at %.1f MiB here)\n\n", mib,
        kRounds, idle.peak_kib / 1024.0);
    std::printf("%-10s %-11s %8s %8s %8s %9s %10s\n", "form", "verifier", "wall s", "CPU s",
                "user s", "peak MiB", "CPU ratio");
    for (const auto& form : forms) {
      const double base = form.reference.cpu;
      auto row = [&](const char* verifier, const Run& run, bool has_peak) {
        char peak[32] = "-";
        if (has_peak) std::snprintf(peak, sizeof peak, "%.1f", run.peak_kib / 1024.0);
        std::printf("%-10s %-11s %8.3f %8.3f %8.3f %9s %10.2f\n", form.name, verifier, run.wall,
                    run.cpu, run.user, peak, run.cpu / base);
      };
      row("minisign", form.reference, true);
      row("in-process", form.in_process, false);
      row("tool", form.tool, true);
    }
    std::printf("\nratio tool / minisign:");
    for (const auto& form : forms) {
      std::printf("  %s CPU %.2f, peak %+.1f MiB;", form.name, form.tool.cpu / form.reference.cpu,
                  (form.tool.peak_kib - form.reference.peak_kib) / 1024.0);
    }
    std::printf("\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "verify_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
