// startup_bench [ROUNDS] [--against PROGRAM]: start → the page's `load` event, the program against
// a bare WebKitGTK window (bare_window) loading the same page from the same loopback HTTPS host,
// and the memory both hold at that moment. With --against, the baseline is PROGRAM instead: another
// build of the program with the same settings (a copy of this build tree's startup-program made
// before a change), so a change to the start-up is measured side by side.
//
// The program is a build whose origin is the host (https://localhost:PORT), trusting the test
// authority like the test builds; its update check asks the host's feed, which answers 204. The
// page reports its `load` event to the host, which prints a line; the clock stops when the line
// arrives. The two sides alternate (ABBA), each keeps its own home folder across rounds (so the
// website data is warm, as on a user's machine), and one warm-up round each is not counted.
//
// Memory at `load`: resident set (RSS) of the UI process, and RSS and proportional set (PSS, shared
// pages split between their users) summed over the whole process tree (web and network processes
// included). "later" is the UI process's RSS two seconds after `load`, once the update check has
// run. CPU time (user + system, from /proc) up to `load` is reported beside wall time: the machine
// is shared, and CPU time moves less with the load of others.
//
// Runs its own Xvfb and session bus unless DISPLAY is set.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A child process with its standard output on a pipe when asked.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child spawn(const std::vector<std::string>& command, const std::vector<std::string>& environment,
            bool capture_output, int keep_fd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  if (capture_output) {
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, keep_fd);
  Child child;
  if (posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + command[0]);
  posix_spawn_file_actions_destroy(&actions);
  if (capture_output) {
    close(pipe_fds[1]);
    child.out = pipe_fds[0];
  }
  return child;
}

// The next line a child writes, or an empty string after `timeout_ms`.
std::string read_line(int fd, double timeout_ms) {
  std::string line;
  const double deadline = now_ms() + timeout_ms;
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    const int left = std::max(0, static_cast<int>(deadline - now_ms()));
    if (poll(&p, 1, left) <= 0) return {};
    if (read(fd, &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool alive(pid_t pid) { return kill(pid, 0) == 0; }

// Every process below `pid`, at any depth (children are listed per thread that started them).
std::vector<pid_t> descendants(pid_t pid) {
  std::vector<pid_t> found, todo{pid};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    std::error_code ignored;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", ignored)) {
      std::ifstream in(task.path() / "children");
      pid_t child;
      while (in >> child) {
        found.push_back(child);
        todo.push_back(child);
      }
    }
  }
  return found;
}

long field_kib(pid_t pid, const char* file, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  const std::size_t length = std::strlen(name);
  while (std::getline(in, line))
    if (line.compare(0, length, name) == 0) return std::stol(line.substr(length));
  return 0;
}

// User + system CPU time of one process so far, in milliseconds.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Sample {
  double load_ms = 0;   // start → the page's load event reported
  double ui_cpu = 0;    // ms
  double tree_cpu = 0;  // ms
  double ui_rss = 0;    // MiB
  double tree_rss = 0;  // MiB
  double tree_pss = 0;  // MiB
  double ui_rss_later = 0;
  int processes = 0;
};

struct Side {
  const char* name;
  std::vector<std::string> command;
  fs::path home;
  std::vector<Sample> samples;
};

class Bench {
 public:
  Bench(int host_out, std::vector<std::string> base_environment)
      : host_out_(host_out), base_environment_(std::move(base_environment)) {}

  Sample run(const Side& side) {
    std::vector<std::string> environment = base_environment_;
    const std::map<std::string, fs::path> folders = {{"HOME", side.home},
                                                     {"XDG_DATA_HOME", side.home / ".local/share"},
                                                     {"XDG_CACHE_HOME", side.home / ".cache"},
                                                     {"XDG_CONFIG_HOME", side.home / ".config"}};
    for (const auto& [name, path] : folders) environment.push_back(name + "=" + path.string());

    while (!read_line(host_out_, 0).empty()) {
    }  // nothing stale
    Sample sample;
    const double start = now_ms();
    const Child child = spawn(side.command, environment, false);
    if (read_line(host_out_, 120'000) != "loaded") {
      stop(child.pid);
      throw std::runtime_error(std::string(side.name) + ": the page never reported its load");
    }
    sample.load_ms = now_ms() - start;
    const auto tree = descendants(child.pid);
    sample.ui_cpu = cpu_ms(child.pid);
    sample.ui_rss = field_kib(child.pid, "status", "VmRSS:") / 1024.0;
    sample.tree_cpu = sample.ui_cpu;
    sample.tree_rss = sample.ui_rss;
    sample.tree_pss = field_kib(child.pid, "smaps_rollup", "Pss:") / 1024.0;
    for (pid_t pid : tree) {
      sample.tree_cpu += cpu_ms(pid);
      sample.tree_rss += field_kib(pid, "status", "VmRSS:") / 1024.0;
      sample.tree_pss += field_kib(pid, "smaps_rollup", "Pss:") / 1024.0;
    }
    sample.processes = static_cast<int>(tree.size()) + 1;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sample.ui_rss_later = field_kib(child.pid, "status", "VmRSS:") / 1024.0;

    stop(child.pid);
    // The engine's helpers end with their UI process; make sure before the next round starts.
    for (pid_t pid : tree) {
      for (int i = 0; i < 250 && alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (alive(pid)) kill(pid, SIGKILL);
    }
    return sample;
  }

 private:
  int host_out_;
  std::vector<std::string> base_environment_;
};

double median(std::vector<Sample> samples, double Sample::*field) {
  std::ranges::sort(samples, {}, field);
  const std::size_t n = samples.size();
  return n % 2 ? samples[n / 2].*field : (samples[n / 2 - 1].*field + samples[n / 2].*field) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 10;
  const char* against = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "--against" && i + 1 < argc) {
      against = argv[++i];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string_view::npos) {
      rounds = std::atoi(argv[i]);
    } else {
      std::fprintf(stderr, "usage: startup_bench [ROUNDS] [--against PROGRAM]\n");
      return 2;
    }
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_") &&
        !(text.starts_with("DISPLAY=") && !getenv("DISPLAY")))
      environment.emplace_back(text);
  }

  std::string pattern = (fs::temp_directory_path() / "startup-bench-XXXXXX").string();
  const fs::path work = mkdtemp(pattern.data());
  Child xvfb, bus, host;
  int status = 0;
  try {
    if (!getenv("DISPLAY")) {
      int fds[2];
      if (pipe(fds) != 0) throw std::runtime_error("pipe");
      // -noreset: the server would otherwise reset as each round's program leaves, and drop the
      // next one connecting meanwhile.
      xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                    "-nolisten", "tcp", "-noreset"},
                   environment, false, fds[1]);
      close(fds[1]);
      const std::string number = read_line(fds[0], 30'000);
      close(fds[0]);
      if (number.empty()) throw std::runtime_error("Xvfb did not start");
      environment.push_back("DISPLAY=:" + number);
      // A session bus, as on a desktop: both sides find the accessibility bus through it.
      std::erase_if(environment, [](const std::string& e) {
        return e.starts_with("DBUS_SESSION_BUS_ADDRESS=");
      });
      bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, environment, true);
      const std::string address = read_line(bus.out, 30'000);
      if (address.empty()) throw std::runtime_error("dbus-daemon did not start");
      environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }

    // The host is built on the test hosts' server (tests/fixtures/loopback_server.py).
    host =
        spawn({"env", "PYTHONPATH=" FIXTURES_DIR, "python3", STARTUP_HOST, "--page", STARTUP_PAGE,
               "--cert", PKI_DIR "/server.pem", "--key", PKI_DIR "/server.key", "--port", PORT},
              environment, true);
    if (read_line(host.out, 30'000) != "ready") throw std::runtime_error("the host did not start");

    const std::string address = "https://localhost:" PORT "/desktop";
    Side bare = against ? Side{"other build", {against}, work / "bare-home", {}}
                        : Side{"bare WebKitGTK window",
                               {BARE_WINDOW, address, PKI_DIR "/ca.pem"},
                               work / "bare-home",
                               {}};
    Side program{"plomira-planner", {PROGRAM}, work / "program-home", {}};
    Bench bench(host.out, environment);
    const std::string load_before = load_average();
    std::printf(
        "start -> page load, %d rounds each after one warm-up, alternating; load average "
        "%s\n",
        rounds, load_before.c_str());
    bench.run(bare);
    bench.run(program);
    for (int round = 0; round < rounds; ++round) {
      Side* order[2] = {&bare, &program};
      if (round % 2) std::swap(order[0], order[1]);
      for (Side* side : order) {
        side->samples.push_back(bench.run(*side));
        std::fprintf(stderr, "  round %d %-22s %7.0f ms\n", round + 1, side->name,
                     side->samples.back().load_ms);
      }
    }

    std::printf("\nmedians            %9s %8s %9s %8s %9s %9s %9s %6s\n", "load ms", "UI cpu",
                "tree cpu", "UI RSS", "tree RSS", "tree PSS", "UI later", "procs");
    for (const Side* side : {&bare, &program}) {
      const auto& s = side->samples;
      std::printf("%-18.18s %9.0f %8.0f %9.0f %8.1f %9.1f %9.1f %9.1f %6.0f\n", side->name,
                  median(s, &Sample::load_ms), median(s, &Sample::ui_cpu),
                  median(s, &Sample::tree_cpu), median(s, &Sample::ui_rss),
                  median(s, &Sample::tree_rss), median(s, &Sample::tree_pss),
                  median(s, &Sample::ui_rss_later), static_cast<double>(s.front().processes));
    }
    std::printf("(cpu in ms up to load; memory in MiB; load average at the end %s)\n",
                load_average().c_str());
    auto ratio = [&](double Sample::*field) {
      return median(program.samples, field) / median(bare.samples, field);
    };
    auto extra = [&](double Sample::*field) {
      return median(program.samples, field) - median(bare.samples, field);
    };
    std::printf("\nratio program / %s: load time %.3f (goal <= 1.05), UI cpu %.2f, tree cpu %.2f\n",
                bare.name, ratio(&Sample::load_ms), ratio(&Sample::ui_cpu),
                ratio(&Sample::tree_cpu));
    std::printf(
        "program - %s: UI RSS %+.1f MiB (goal <= +5), tree RSS %+.1f MiB, tree PSS "
        "%+.1f MiB, UI RSS later %+.1f MiB\n",
        bare.name, extra(&Sample::ui_rss), extra(&Sample::tree_rss), extra(&Sample::tree_pss),
        extra(&Sample::ui_rss_later));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: %s\n", e.what());
    status = 1;
  }
  stop(host.pid);
  stop(bus.pid);
  stop(xvfb.pid);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
