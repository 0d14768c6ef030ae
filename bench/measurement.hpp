#pragma once
// What the side-by-side benchmarks measure of one run (wall time, CPU time, peak memory), and a
// runner for the baseline's command-line tools that does not count this process's memory as theirs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/child_process.hpp"

namespace plomira::bench {

struct Run {
  double wall = 0, cpu = 0;  // seconds
  long peak_kib = 0;
};

inline double clock_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  return 0;
}

// Restarts the count behind "VmHWM:", so the next run's peak is its own.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline double median(std::vector<Run> runs, double Run::*field) {
  std::ranges::sort(runs, {}, field);
  return runs[runs.size() / 2].*field;
}

inline long peak(const std::vector<Run>& runs) {
  return std::ranges::max(runs, {}, &Run::peak_kib).peak_kib;
}

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Runs commands for this process from a helper forked when it is made, while this process is still
// small: a child started straight from here would count this process's memory (held until its
// exec) as its own peak. Make it first thing in main.
class Launcher {
 public:
  Launcher() {
    int requests[2], replies[2];
    if (pipe(requests) != 0 || pipe(replies) != 0) std::exit(1);
    pid_ = fork();
    if (pid_ == 0) {
      close(requests[1]);
      close(replies[0]);
      serve(requests[0], replies[1]);
      _exit(0);
    }
    close(requests[0]);
    close(replies[1]);
    requests_ = requests[1];
    replies_ = replies[0];
  }
  ~Launcher() {
    close(requests_);
    close(replies_);
    waitpid(pid_, nullptr, 0);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Runs `command` to its end: wall and CPU seconds and its peak resident set (for a pipeline
  // such as tar and its gzip, the largest of them). Throws when it fails.
  Run run(const std::vector<std::string>& command) {
    std::string request;
    for (const auto& arg : command) request += arg + '\0';
    request += '\0';
    Run run;
    if (write(requests_, request.data(), request.size()) != static_cast<ssize_t>(request.size()) ||
        read(replies_, &run, sizeof run) != sizeof run || run.wall < 0) {
      throw std::runtime_error(command.front() + " failed");
    }
    return run;
  }

 private:
  static void serve(int requests, int replies) {
    // The tools' chatter (minisign -G explains its key) stays out of the benchmark's output.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<std::string> command(1);
    char c;
    while (read(requests, &c, 1) == 1) {
      if (c != '\0') {
        command.back() += c;
        continue;
      }
      if (!command.back().empty()) {
        command.emplace_back();
        continue;
      }
      command.pop_back();
      Run run;
      const double wall = clock_seconds(CLOCK_MONOTONIC);
      auto child = base::start_process(command.front(), command, base::ProgramLookup::search_path);
      int status = 0;
      rusage usage{};
      if (!child || wait4(*child, &status, 0, &usage) < 0 || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        run.wall = -1;
      } else {
        run.wall = clock_seconds(CLOCK_MONOTONIC) - wall;
        run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.peak_kib = usage.ru_maxrss;
      }
      if (write(replies, &run, sizeof run) != sizeof run) return;
      command.assign(1, {});
    }
  }

  pid_t pid_ = -1;
  int requests_ = -1, replies_ = -1;
};

}  // namespace plomira::bench
